// Running the built morphhost program as a subprocess, on small LWO2 objects
// made by the tests, and reading back what it wrote.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mhtest {

// What a run of the program came to.
struct Result {
    int status = -1;
    std::string out; // standard output
    std::string err; // standard error
    // Standard error split into lines.
    std::vector<std::string> errLines() const;
};

// Runs morphhost (from the folder of the test program) with `args`, in the
// working folder `cwd`, its standard output a pipe and its standard input
// the file `stdinPath` when one is given. Arguments and paths are UTF-8 (on
// Windows passed on as UTF-16).
Result Morphhost(const std::vector<std::string> &args, const std::string &cwd,
                 const std::string &stdinPath = "");

// The path of the morphhost program the tests run.
std::string MorphhostProgram();

// A fresh empty folder for one test, removed by the destructor.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const;

private:
    std::string path_;
};

std::vector<uint8_t> ReadBytes(const std::string &path);
void WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes);
void WriteText(const std::string &path, const std::string &text);
bool Exists(const std::string &path);
// Names of the files in a folder, sorted.
std::vector<std::string> ListDir(const std::string &path);

// A small LWO2 object: layers of points and vertex maps over a layer's points.
struct MapValues {
    std::string type;  // four characters, "SPOT", "MORF", "TXUV"
    std::string name;
    int dimension = 3;
    std::vector<std::pair<uint32_t, std::vector<float>>> values; // layer point index, value
};
struct LayerSpec {
    int number = 0;
    std::string name;
    std::vector<std::vector<float>> points;
    std::vector<MapValues> maps;
    std::vector<float> pivot = {0, 0, 0}; // x, y, z; the origin when not three numbers
};
std::vector<uint8_t> BuildLwo2(const std::vector<LayerSpec> &layers);

// A parsed JSON value, enough to check reports.
struct Json {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool flag = false;
    double number = 0;
    std::string text;
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members;
    const Json &operator[](const std::string &key) const; // a Null for a missing key
    const Json &operator[](std::size_t index) const;
    bool has(const std::string &key) const;
};
// Parses a whole document; sets `error` and returns a Null on malformed input.
Json ParseJson(const std::string &text, std::string &error);

} // namespace mhtest
