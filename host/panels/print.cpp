// Printing panels for morphhost --show-panels: one title line, then one line
// per control, the same text on every host build.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/panels/toolkit.h"
#include "host/panels/toolkit_state.h"

namespace host {
namespace panels {

// Writes the escapes that SplitWords reads back, so a printed label can be put between quotes in a
// script. A tab becomes \x09. The unsigned cast keeps bytes from 0x80 up out of the control range,
// and UTF-8 text passes through unchanged.
std::string EscapePanelText(const std::string &text) {
    std::string out;
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += ch;
        }
    }
    return out;
}

// Finds the shortest text that reads back as the same double. 0.1 stops at one digit, while 0.1 +
// 0.2 needs all 17, which are enough for any finite double.
std::string FormatNumber(double value) {
    // Spelled out here because C libraries may write these values differently. A NaN loses its
    // sign.
    if (!std::isfinite(value)) return std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
    char text[40];
    // Whole numbers in full ("250", not "2.5e+02"), as a user would type them.
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        std::snprintf(text, sizeof text, "%.0f", value);
        return text;
    }
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(text, sizeof text, "%.*g", precision, value);
        if (std::strtod(text, nullptr) == value) break;
    }
    return text;
}

} // namespace panels

namespace {

std::string Quote(const std::string &text) { return "\"" + panels::EscapePanelText(text) + "\""; }

// An empty result means that the control has no value, and FormatPanel then leaves out the " = ".
// An empty text value still gives a pair of quotes, so it is printed.
std::string ValueText(const ControlRecord &c) {
    switch (c.value) {
    case ControlRecord::Value::Integer: {
        std::string out = std::to_string(c.integer);
        if (c.hasItem) out += " " + Quote(c.item);
        return out;
    }
    case ControlRecord::Value::Number: return panels::FormatNumber(c.numbers[0]);
    // Joined by commas without blanks, as in "1,2.5,3", which ParseValue accepts.
    case ControlRecord::Value::Vector:
        return panels::FormatNumber(c.numbers[0]) + "," + panels::FormatNumber(c.numbers[1]) + "," +
               panels::FormatNumber(c.numbers[2]);
    case ControlRecord::Value::Text: return Quote(c.text);
    case ControlRecord::Value::None: break;
    }
    return std::string();
}

const char *DrawText(DrawState d) {
    return d == DrawState::Shown ? "shown" : d == DrawState::Ghosted ? "ghosted" : "hidden";
}

// What a control's descriptor gave, as " size 16x0", " popup 165",
// " width 32 range -200..200", " vertical", " distance"; empty for text descriptors.
std::string DescriptorText(const ControlRecord &c) {
    // Each nonempty result starts with its own blank, so FormatPanel can append it directly and an
    // empty one leaves no gap.
    switch (c.descriptor) {
    case DESCRIPTOR_AREA: return " size " + std::to_string(c.width) + "x" + std::to_string(c.height);
    case DESCRIPTOR_STRING: return " width " + std::to_string(c.width);
    case DESCRIPTOR_RANGE:
        return " width " + std::to_string(c.width) + " range " + std::to_string(c.minimum) + ".." +
               std::to_string(c.maximum);
    case DESCRIPTOR_CHOICE:
        // Popups share this descriptor with other choices, so the control kind is tested before
        // the orientation.
        if (c.kind == CONTROL_POPUP) return " popup " + std::to_string(c.popupWidth);
        if (c.orientation == CHOICE_HORIZONTAL) return " horizontal";
        if (c.orientation == CHOICE_VERTICAL) return " vertical";
        return " orientation " + std::to_string(c.orientation);
    case DESCRIPTOR_FLOAT: return " float";
    case DESCRIPTOR_DISTANCE: return " distance";
    default: return std::string();
    }
}

} // namespace

// The control lines come from the snapshot for the chosen moment, while the title and the outcome
// come from the record. Only panels that are not forms print positions and sizes; forms print
// control ids instead.
std::string FormatPanel(const PanelRecord &record, PanelMoment moment) {
    const bool form = record.toolkit == PanelRecord::Toolkit::Form;
    const PanelSnapshot &snap = moment == PanelMoment::Open ? record.atOpen : record.atClose;
    std::string out = form ? "form " : "panel ";
    out += Quote(record.title);
    if (moment == PanelMoment::Open) {
        out += " opened";
        if (!form)
            out += " at " + std::to_string(snap.x) + "," + std::to_string(snap.y) + " size " +
                   std::to_string(snap.width) + "x" + std::to_string(snap.height);
    } else {
        out += record.accepted ? " closed: accepted" : " closed: cancelled";
    }
    out += "\n";
    for (const ControlRecord &c : snap.controls) {
        out += "  #" + std::to_string(c.index);
        if (form) {
            // The longest text is a blank, "0x", eight digits and the terminator, 12 characters in
            // all.
            char id[16];
            std::snprintf(id, sizeof id, " 0x%X", c.id);
            out += id;
        }
        out += " " + c.kind + " " + Quote(c.label);
        const std::string value = ValueText(c);
        if (!value.empty()) out += " = " + value;
        if (form) {
            // Hidden is tested first, so a control that is both hidden and disabled prints only
            // "hidden".
            if (c.draw == DrawState::Hidden) out += " hidden";
            else if (!c.enabled) out += c.disabledMessage.empty() ? " disabled" : " disabled " + Quote(c.disabledMessage);
            else out += " enabled";
        } else {
            out += " at " + std::to_string(c.x) + "," + std::to_string(c.y) + DescriptorText(c) + " " +
                   DrawText(c.draw);
        }
        if (c.active) out += " active";
        out += "\n";
        // The items of a control the user can reach, so that a script can name
        // one by number or by text.
        if (!c.items.empty() && c.draw != DrawState::Hidden) {
            out += "      items:";
            // Items are numbered from 0, as in: items: 0 "Low", 1 "High".
            for (std::size_t i = 0; i < c.items.size(); ++i)
                out += (i ? ", " : " ") + std::to_string(i) + " " + Quote(c.items[i]);
            out += "\n";
        }
        // The divider follows the control's item line and is printed even when the control is
        // hidden.
        if (c.divider) out += "  ----\n";
    }
    return out;
}

} // namespace host
