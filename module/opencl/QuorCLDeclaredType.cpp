#include "opencl/QuorCLDeclaredType.h"

namespace {

struct Scalar {
    std::string_view name;
    QuorCLScalarKind kind;
    std::size_t bytes;
};

constexpr QuorCLScalarKind kInteger = QuorCLScalarKind::kInteger;
constexpr QuorCLScalarKind kFloatingPoint = QuorCLScalarKind::kFloatingPoint;

// Each name is matched whole, with nothing or a vector width after it;
// "unsigned int" comes before "unsigned", which is the same type.
constexpr Scalar kScalars[] = {
    {"char", kInteger, 1},          {"uchar", kInteger, 1},
    {"unsigned char", kInteger, 1}, {"short", kInteger, 2},
    {"ushort", kInteger, 2},        {"unsigned short", kInteger, 2},
    {"int", kInteger, 4},           {"uint", kInteger, 4},
    {"unsigned int", kInteger, 4},  {"unsigned", kInteger, 4},
    {"long", kInteger, 8},          {"ulong", kInteger, 8},
    {"unsigned long", kInteger, 8}, {"half", kFloatingPoint, 2},
    {"float", kFloatingPoint, 4},   {"double", kFloatingPoint, 8},
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

struct Width {
    std::string_view suffix;
    unsigned width;
};
constexpr Width kWidths[] = {{"", 1}, {"2", 2}, {"3", 3}, {"4", 4}, {"8", 8}, {"16", 16}};

// The vector width a suffix names: "" is a scalar.
std::optional<unsigned> VectorWidth(std::string_view suffix) {
    for (const Width& w : kWidths)
        if (suffix == w.suffix) return w.width;
    return std::nullopt;
}

}  // namespace

std::optional<QuorCLDeclaredType> DeclaredTypeOf(std::string_view typeName) {
    std::string_view name = Trimmed(typeName);
    bool pointer = false;
    if (!name.empty() && name.back() == '*') {
        pointer = true;
        name = Trimmed(name.substr(0, name.size() - 1));
    }
    for (const Scalar& scalar : kScalars) {
        if (name.substr(0, scalar.name.size()) != scalar.name) continue;
        const std::optional<unsigned> width = VectorWidth(name.substr(scalar.name.size()));
        // Vectors of "unsigned ..." are not OpenCL C.
        if (!width || (*width > 1 && scalar.name.find(' ') != std::string_view::npos)) continue;
        return QuorCLDeclaredType{pointer, scalar.kind, scalar.bytes, *width};
    }
    return std::nullopt;
}
