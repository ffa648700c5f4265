// Reading one command line: words, paths, numbers, quoted strings.
#pragma once

#include "HostImpl.h"

#include <string>

namespace quorhost {

class LineReader {
public:
    explicit LineReader(const std::string& s) : s_(s) {}

    bool atEnd() const { return pos_ >= s_.size(); }
    char peek() const { return atEnd() ? '\0' : s_[pos_]; }
    void next() { ++pos_; }
    std::string rest() const { return s_.substr(pos_); }
    std::size_t position() const { return pos_; }
    void skipSpace();
    // [A-Za-z_][A-Za-z0-9_]*, or "" when none is here.
    std::string word();
    // A wave or folder path: letters, digits, '_' and ':', or "" when none is here.
    std::string path();
    // A literal number (digits, sign, decimal point, exponent, inf, nan after a sign);
    // false with the position unchanged when none is here.
    bool numberLiteral(double* v);
    // "..." with the escapes \" \\ \n \r \t.
    std::string quoted();
    void expect(char c);
    [[noreturn]] void fail(const std::string& why) const;

private:
    const std::string& s_;
    std::size_t pos_ = 0;
};

}  // namespace quorhost
