/*
 * Turns a recorded panel snapshot into a complete SVG document and forms the file name for it.
 * PanelSvg picks the snapshot of the asked moment; form panels are then laid out row by row by
 * DrawForm, while for other panels Extent measures and DrawControl draws each shown control at its
 * recorded position. The body is built before the frame, because the panel's size may be known
 * only once the controls are laid out or measured. The frame still comes first in the text, since
 * SVG paints in document order and its background would otherwise cover the controls.
 */
#include "tools/morphhost/panel_image.h"

#include <algorithm>
#include <cstdio>

#include "tools/morphhost/text/text.h"

namespace morphhost {

namespace {

// Sizes the drawing assumes where a control's descriptor gives none.
constexpr int kRowHeight = 18;   // a control's height
// No font is measured: each character counts as equally wide, so "Tall" is taken as 4 * 7 = 28 px
// and drawn text may be narrower or wider than its box.
constexpr int kCharWidth = 7;    // a character of the 11 px font
constexpr int kTitleHeight = 22; // the title bar above the panel's area
constexpr int kMargin = 8;

// Escapes text for element content and for attributes in double quotes, hence the quote as well.
// An apostrophe stays as it is, so the result must not go into an attribute in single quotes.
std::string Xml(const std::string &text) {
    std::string out;
    for (char c : WithValidUtf8(text)) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        // Bytes of multi-byte characters are 0x80 or more and pass through unchanged; tabs and
        // line breaks become spaces too.
        default:
            // Control characters are not allowed in XML.
            if (static_cast<unsigned char>(c) < 0x20) out += ' ';
            else out += c;
        }
    }
    return out;
}

// Characters of a UTF-8 text (for its drawn width).
int Characters(const std::string &text) {
    int count = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped. The two bytes C3 A9 count
    // once: C3 gives C0 under the mask, A9 gives 80.
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

int TextWidth(const std::string &text) { return Characters(text) * kCharWidth; }

std::string Number(double value) {
    char buffer[32];
    // %g keeps six significant digits and drops trailing zeros: 0.5 stays "0.5", 1234567 becomes
    // "1.23457e+06".
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

// The text of an item goes before the number behind it. The last return serves a value outside the
// enumeration.
std::string ValueText(const host::ControlRecord &control) {
    if (control.hasItem) return control.item;
    switch (control.value) {
    case host::ControlRecord::Value::None: return "";
    case host::ControlRecord::Value::Integer: return std::to_string(control.integer);
    case host::ControlRecord::Value::Number: return Number(control.numbers[0]);
    case host::ControlRecord::Value::Vector:
        return Number(control.numbers[0]) + ", " + Number(control.numbers[1]) + ", " + Number(control.numbers[2]);
    case host::ControlRecord::Value::Text: return control.text;
    }
    return "";
}

// Accumulates SVG elements.
class Svg {
public:
    // Sizes below 1 are raised to 1, so that a control with no size still leaves a mark. `style`
    // must be whole attributes, already escaped, as it is appended unchanged.
    void rect(int x, int y, int w, int h, const std::string &style) {
        char buffer[160];
        std::snprintf(buffer, sizeof buffer, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" ", x, y,
                      std::max(w, 1), std::max(h, 1));
        out_ += buffer + style + "/>\n";
    }
    void line(int x1, int y1, int x2, int y2, const std::string &style) {
        char buffer[128];
        std::snprintf(buffer, sizeof buffer, "<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" ", x1, y1, x2, y2);
        out_ += buffer + style + "/>\n";
    }
    // `y` is the baseline, not the top, which is why callers add 13 to the top of a row. Only
    // `text` is escaped here; `style` is not.
    void text(int x, int y, const std::string &text, const std::string &style = "") {
        if (text.empty()) return;
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "<text x=\"%d\" y=\"%d\"", x, y);
        out_ += buffer + (style.empty() ? "" : " " + style) + ">" + Xml(text) + "</text>\n";
    }
    // Also takes closing tags: nothing here tracks nesting, so the caller must follow each opened
    // group with its own "</g>".
    void open(const std::string &element) { out_ += element + "\n"; }
    const std::string &str() const { return out_; }

private:
    std::string out_;
};

// The group attributes of a control's drawing by its draw state.
std::string GroupOf(const host::ControlRecord &control, bool disabled) {
    std::string attributes = "<g data-index=\"" + std::to_string(control.index) + "\" data-kind=\"" +
                             Xml(control.kind) + "\"";
    // Hidden goes before ghosted. This branch is reached only when all controls are asked for,
    // since both drawing loops otherwise skip hidden ones.
    if (control.draw == host::DrawState::Hidden) attributes += " class=\"hidden\" stroke-dasharray=\"3,2\" opacity=\"0.5\"";
    else if (control.draw == host::DrawState::Ghosted || disabled) attributes += " class=\"ghosted\" opacity=\"0.4\"";
    return attributes + ">";
}

const char kBox[] = "fill=\"#ffffff\" stroke=\"#707070\"";
const char kButton[] = "rx=\"3\" fill=\"#e4e4e4\" stroke=\"#606060\"";
const char kSelected[] = "fill=\"#c8d8f0\" stroke=\"#506080\"";

// One control of a control panel at its place; the panel's area starts at y0.
void DrawControl(Svg &svg, const host::ControlRecord &c, int y0) {
    const int x = c.x, y = c.y + y0;
    const std::string value = ValueText(c);
    // The label's width includes a 4 px gap; without a label it is 0, so that the box starts at
    // the control's own x.
    const int labelWidth = c.label.empty() ? 0 : TextWidth(c.label) + 4;
    const int h = c.height > 0 ? c.height : kRowHeight;
    if (c.kind == "BorderControl") {
        // A border with a height is a frame; without one it is a horizontal dividing line.
        const int w = std::max(c.width, 1);
        if (c.height > 0) svg.rect(x, y, w, c.height, "fill=\"none\" stroke=\"#909090\"");
        else svg.line(x, y, x + w, y, "stroke=\"#909090\"");
    } else if (c.kind == "TextControl") {
        svg.text(x, y + 13, c.label + value);
    } else if (c.kind == "ButtonControl") {
        const int w = c.width > 0 ? c.width : TextWidth(c.label) + 10;
        svg.rect(x, y, w, h, kButton);
        svg.text(x + w / 2, y + 13, c.label, "text-anchor=\"middle\"");
    } else if (c.kind == "BoolButtonControl") {
        const int w = c.width > 0 ? c.width : TextWidth(c.label) + 22;
        svg.rect(x, y, w, h, kButton);
        svg.rect(x + 3, y + 4, 10, 10, c.integer ? "fill=\"#3060c0\" stroke=\"#303030\"" : kBox);
        svg.text(x + 16, y + 13, c.label);
    } else if (c.kind == "TabChoiceControl" || c.kind == "ChoiceControl") {
        svg.text(x, y + 13, c.label);
        int at = x + labelWidth;
        // Only a ChoiceControl heeds the orientation; tabs stay in a row. In a column `h` is the
        // height of one item: at 18 px the third item starts at y + 36.
        const bool vertical = c.orientation != 0 && c.kind == "ChoiceControl";
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            const int w = TextWidth(c.items[i]) + 10;
            const int top = vertical ? y + static_cast<int>(i) * h : y;
            // The value is the item's index from 0; a value outside the list leaves no item
            // marked.
            svg.rect(at, top, w, h, static_cast<int>(i) == c.integer ? kSelected : kButton);
            svg.text(at + 5, top + 13, c.items[i]);
            if (!vertical) at += w;
        }
    } else if (c.kind == "PopupControl") {
        svg.text(x, y + 13, c.label);
        const int w = c.popupWidth > 0 ? c.popupWidth : (c.width > 0 ? c.width : 120);
        svg.rect(x + labelWidth, y, w, h, kBox);
        svg.text(x + labelWidth + 4, y + 13, value);
        svg.text(x + labelWidth + w - 12, y + 13, "\xE2\x96\xBE"); // a small down triangle
    } else {
        // Fields: the label, then the value in a box.
        svg.text(x, y + 13, c.label);
        const int w = c.width > 0 ? c.width : std::max(60, TextWidth(value) + 8);
        svg.rect(x + labelWidth, y, w, h, kBox);
        svg.text(x + labelWidth + 4, y + 13, value);
    }
}

// The right and bottom edges of what the controls cover, for panels whose
// size the toolkit leaves open.
void Extent(const host::ControlRecord &c, int &right, int &bottom) {
    // Must follow the widths DrawControl uses, or a panel of open size cuts its controls off.
    // Items replace the first estimate: label "x" with "off" and "on" takes 11 + 31 + 24 = 66 px.
    int w = std::max({c.width, c.popupWidth, TextWidth(c.label + ValueText(c))});
    if (c.kind == "TabChoiceControl" || c.kind == "ChoiceControl") {
        w = TextWidth(c.label) + 4;
        for (const std::string &item : c.items) w += TextWidth(item) + 10;
    } else if (c.kind == "PopupControl" && !c.label.empty()) {
        // A popup's box starts after its label, so the label's width is added to the box's.
        w += TextWidth(c.label) + 4;
    }
    right = std::max(right, c.x + w);
    // Measured in the panel's own coordinates, without the title bar; the caller adds that offset.
    bottom = std::max(bottom, c.y + std::max(c.height, kRowHeight));
}

// Form panels have no positions: one row per control, label column first.
void DrawForm(Svg &svg, const host::PanelSnapshot &panel, bool allControls, int y0, int &height) {
    int y = y0 + kMargin;
    for (const host::ControlRecord &c : panel.controls) {
        if (c.draw == host::DrawState::Hidden && !allControls) continue;
        svg.open(GroupOf(c, !c.enabled));
        svg.text(kMargin, y + 13, c.label);
        const std::string value = ValueText(c);
        // The order of these tests matters: a kind containing both "Pop" and "Choice" is drawn as
        // a popup. A choice without items falls through to the plain box, and a kind containing
        // "Group" shows its label alone.
        if (c.kind == "iBoolean" || c.kind == "iBool") {
            svg.rect(160, y + 4, 10, 10, c.integer ? "fill=\"#3060c0\" stroke=\"#303030\"" : kBox);
        } else if (c.kind.find("Pop") != std::string::npos) {
            const int w = std::max(160, TextWidth(value) + 24);
            svg.rect(160, y, w, kRowHeight, kBox);
            svg.text(164, y + 13, value);
            svg.text(160 + w - 12, y + 13, "\xE2\x96\xBE");
        } else if (!c.items.empty() && c.kind.find("Choice") != std::string::npos) {
            int at = 160;
            for (std::size_t i = 0; i < c.items.size(); ++i) {
                const int w = TextWidth(c.items[i]) + 10;
                svg.rect(at, y, w, kRowHeight, static_cast<int>(i) == c.integer ? kSelected : kButton);
                svg.text(at + 5, y + 13, c.items[i]);
                at += w;
            }
        } else if (c.kind.find("Group") == std::string::npos) {
            svg.rect(160, y, std::max(120, TextWidth(value) + 8), kRowHeight, kBox);
            svg.text(164, y + 13, value);
        }
        svg.open("</g>");
        y += kRowHeight + 4;
        // A row takes 22 px and a divider 6 more. The line ends at 392, one margin short of the
        // least form width of 400.
        if (c.divider) {
            svg.line(kMargin, y, 392, y, "stroke=\"#909090\"");
            y += 6;
        }
    }
    // Replaces the recorded height by that of the rows drawn: two rows without dividers give 8 +
    // 44 + 8 = 60.
    height = y - y0 + kMargin;
}

} // namespace

std::string PanelSvg(const host::PanelRecord &record, host::PanelMoment moment, bool allControls) {
    const host::PanelSnapshot &panel = moment == host::PanelMoment::Open ? record.atOpen : record.atClose;
    const bool form = record.toolkit == host::PanelRecord::Toolkit::Form;
    // The panel's area starts below the title bar; controls at y -1 or -2
    // (tabs above the first row) get a small margin.
    int top = 0;
    // `top` starts at 0, so only controls above the area shift the drawing. With one at y -2, y0
    // is 22 + 2 + 2 = 26 and that control lands at 24, just below the title bar. Hidden controls
    // count even when they are not drawn.
    for (const host::ControlRecord &c : panel.controls) top = std::min(top, c.y);
    const int y0 = kTitleHeight + (form ? 0 : -top + 2);
    Svg body;
    int width = panel.width, height = panel.height;
    if (form) {
        DrawForm(body, panel, allControls, y0, height);
        width = std::max(width, 400);
    } else {
        int right = 0, bottom = 0;
        for (const host::ControlRecord &c : panel.controls) {
            if (c.draw == host::DrawState::Hidden && !allControls) continue;
            Extent(c, right, bottom);
            body.open(GroupOf(c, false));
            DrawControl(body, c, y0);
            body.open("</g>");
        }
        // A recorded size is kept; only one of 0 or less is replaced by the measured extent plus a
        // margin.
        if (width <= 0) width = right + kMargin;
        if (height <= 0) height = bottom + kMargin;
        // The same shift as in y0, so that the lower edge moves down with the controls: a height
        // of 100 with `top` -2 becomes 104, and with the title bar 126, where y 100 is drawn.
        height += -top + 2;
    }
    const int totalHeight = height + kTitleHeight;
    char header[256];
    std::snprintf(header, sizeof header,
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" "
                  "font-family=\"sans-serif\" font-size=\"11\" xml:space=\"preserve\">\n",
                  width, totalHeight, width, totalHeight);
    Svg frame;
    frame.rect(0, 0, width, totalHeight, "fill=\"#d4d4d4\" stroke=\"#404040\"");
    frame.rect(0, 0, width, kTitleHeight, "fill=\"#4a5a78\"");
    // Whether the panel was accepted is told only for the closing picture.
    const std::string state = moment == host::PanelMoment::Open ? "opened"
                              : record.accepted                 ? "closed: accepted"
                                                                : "closed: cancelled";
    frame.text(6, 15, record.title + "  (" + state + ")", "fill=\"#ffffff\" font-weight=\"bold\"");
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + header + frame.str() + body.str() +
           "</svg>\n";
}

std::string PanelImageName(unsigned number, const std::string &title, host::PanelMoment moment) {
    char prefix[16];
    // Two digits at least, so that names sort in panel order up to 99; larger numbers just grow
    // longer.
    std::snprintf(prefix, sizeof prefix, "%02u-", number);
    std::string safe;
    // Works on bytes, so a two-byte character becomes two underscores. Titles may thus become
    // alike, and the number keeps their files apart: panel 3, "Round Map", gives
    // "03-Round_Map-opened.svg" at its opening.
    for (char c : title) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        safe += plain ? c : '_';
    }
    return prefix + safe + (moment == host::PanelMoment::Open ? "-opened.svg" : "-closed.svg");
}

} // namespace morphhost
