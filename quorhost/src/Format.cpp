// Text the host prints: numbers in their shortest exact form, waves with their labels.
#include "Format.h"

#include <charconv>
#include <cmath>

namespace quorhost {

// Turns numbers, single elements and whole waves into the text the host prints. formatWave builds
// on formatElement, which quotes text and passes numbers through formatNumber. Finite numbers use
// the shortest digits that read back as the same double, so 0.1 prints as 0.1; NaN and the
// infinities are spelled out here. Lines end in a carriage return.
std::string formatNumber(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string quoteText(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: out += c;
        }
    }
    return out + "\"";
}

// The element must be in range, as nothing here checks it. A complex element is read as two
// neighbouring components and printed like (1,2).
std::string formatElement(const Wave& w, QIndex element) {
    if (w.type == abi::type::kText) return quoteText(w.text[static_cast<std::size_t>(element)]);
    if (!valueBytes(w.type)) return "?";
    if (w.type & abi::type::kComplex)
        return "(" + formatNumber(readValue(w.type, w.data(), 2 * element)) + "," +
               formatNumber(readValue(w.type, w.data(), 2 * element + 1)) + ")";
    return formatNumber(readValue(w.type, w.data(), element));
}

std::string formatWave(const Wave& w) {
    std::string dims;
    for (int d = 0; d < w.usedDims(); ++d) dims += (d ? " x " : "") + std::to_string(w.dims[d]);
    std::string out = w.name + " (" + typeName(w.type) + ", " + (dims.empty() ? "0 points" : dims) + ")";
    if (w.type != abi::type::kText && !valueBytes(w.type)) return out + ": no numeric data\r";

    auto label = [&](int dim, QIndex i) {
        auto it = w.labels.find({dim, i});
        return it == w.labels.end() ? std::string() : it->second;
    };
    bool rowLabels = false;
    for (const auto& [key, text] : w.labels) rowLabels = rowLabels || key.first == 0;
    // Only an unlabelled wave of at most one dimension fits the one-line form; without points it
    // prints as {}.
    if (w.usedDims() <= 1 && !rowLabels) {
        out += " = {";
        for (QIndex i = 0; i < w.points; ++i) out += (i ? "," : "") + formatElement(w, i);
        return out + "}\r";
    }
    out += "\r";
    // Unused higher dimensions count as 1, so that the loops below still run once.
    QIndex rows = w.dims[0], cols = w.dims[1] ? w.dims[1] : 1;
    QIndex layers = w.dims[2] ? w.dims[2] : 1, chunks = w.dims[3] ? w.dims[3] : 1;
    std::string colLabels;
    for (QIndex c = 0; c < (w.dims[1] ? cols : 0); ++c) colLabels += (c ? ", " : "") + label(1, c);
    // Without any labels the joined text is just separators, such as ", , ", and the line is left
    // out.
    if (colLabels.find_first_not_of(", ") != std::string::npos) out += "  columns: " + colLabels + "\r";
    for (QIndex k = 0; k < chunks; ++k) {
        for (QIndex l = 0; l < layers; ++l) {
            if (w.usedDims() > 2)
                out += "  [*][*][" + std::to_string(l) + "]" + (w.usedDims() > 3 ? "[" + std::to_string(k) + "]" : "") +
                       "\r";
            for (QIndex r = 0; r < rows; ++r) {
                std::string name = label(0, r);
                out += "  [" + std::to_string(r) + "]" + (name.empty() ? "" : " " + name) + ":";
                // Rows vary fastest in storage: with 3 rows, row 1 of column 1 is element 1 + 3 *
                // 1 = 4.
                for (QIndex c = 0; c < cols; ++c)
                    out += (c ? ", " : " ") + formatElement(w, r + rows * (c + cols * (l + layers * k)));
                out += "\r";
            }
        }
    }
    return out;
}

}  // namespace quorhost
