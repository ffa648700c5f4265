// Parser of operation command templates.
#include <quorhost/Layout.h>

#include <cctype>

namespace quorhost {

namespace {

// A recursive-descent parser with one cursor, pos_, in which parse calls flag and paramList, and
// both end in param. "Op /F={number:x,string:s} wave:w" gives the name Op, flag F with x and s in
// group 0, and the main parameter w. An error throws TemplateError from fail, so no partial
// template is returned.
class TemplateParser {
public:
    explicit TemplateParser(const std::string& text) : s_(text) {}

    OperationTemplate parse() {
        OperationTemplate t;
        t.name = identifier("operation name");
        while (true) {
            skipSpace();
            if (atEnd()) break;
            if (peek() == '/') {
                ++pos_;
                t.flags.push_back(flag());
            } else {
                // The main parameters form one comma-separated list. Flags may stand before or
                // after it, but a second list without a slash is refused.
                if (!t.mainParams.empty()) fail("main parameters given twice");
                t.mainParams = paramList(false);
                if (t.mainParams.empty()) fail("expected a parameter");
            }
        }
        return t;
    }

private:
    TemplateFlag flag() {
        TemplateFlag f;
        f.name = identifier("flag name");
        if (peek() == '=') {
            ++pos_;
            f.params = paramList(false);
        } else if (peek() == '[' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '=') {
            // In /F[=number:x] the bracket encloses the equals sign too, so the flag may appear
            // alone and all its parameters are marked optional. A '[' without '=' after it is left
            // for parse to read as main parameters.
            pos_ += 2;
            f.params = paramList(true);
            skipSpace();
            expect(']');
        }
        return f;
    }

    // Elements separated by commas: a parameter, a {...} group, or [...] optional ones.
    std::vector<TemplateParam> paramList(bool optional) {
        std::vector<TemplateParam> out;
        while (true) {
            skipSpace();
            if (peek() == '[') {
                ++pos_;
                skipSpace();
                // The comma may stand inside the bracket, as in "number:a[, number:b]", where it
                // separates b from a. With nothing before the bracket there is nothing to
                // separate, so it fails.
                if (peek() == ',') {
                    if (out.empty()) fail("optional list starts with ','");
                    ++pos_;
                }
                // Recursion handles brackets within brackets; the results join the same flat list,
                // where only the optional mark tells them apart.
                auto inner = paramList(true);
                skipSpace();
                expect(']');
                out.insert(out.end(), inner.begin(), inner.end());
            } else if (peek() == '{') {
                ++pos_;
                // One number is taken per brace pair and the counter runs through the whole
                // template, so groups in different flags never share a number. Each element goes
                // straight to param, so a bracket or another brace can't open inside a group.
                int group = nextGroup_++;
                while (true) {
                    skipSpace();
                    TemplateParam p = param(optional);
                    p.group = group;
                    out.push_back(p);
                    skipSpace();
                    if (peek() == ',') {
                        ++pos_;
                        continue;
                    }
                    expect('}');
                    break;
                }
            } else {
                out.push_back(param(optional));
            }
            skipSpace();
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            // An optional part may follow without a comma before it, so the loop goes round again
            // and its first branch takes the bracket.
            if (peek() == '[') continue;  // "number:a[, number:b]"
            // Leaves the cursor on the first character that isn't part of the list, such as '/' or
            // ']', for the caller to judge.
            return out;
        }
    }

    TemplateParam param(bool optional) {
        TemplateParam p;
        std::string type = identifier("parameter type");
        if (type == "number") p.type = ParamType::Number;
        else if (type == "string") p.type = ParamType::String;
        else if (type == "wave") p.type = ParamType::Wave;
        else if (type == "dataFolderAndName") p.type = ParamType::DataFolderAndName;
        else fail("parameter type '" + type + "' is not supported");
        // number[3]:a declares three elements under one name. Blanks aren't skipped anywhere in a
        // parameter, so type, size, colon and name have to touch.
        if (peek() == '[') {
            ++pos_;
            std::size_t start = pos_;
            while (std::isdigit(static_cast<unsigned char>(peek()))) ++pos_;
            if (start == pos_) fail("expected an array size");
            p.count = std::stoi(s_.substr(start, pos_ - start));
            if (p.count < 1 || p.count > 100) fail("array size out of range");
            expect(']');
        }
        expect(':');
        p.name = identifier("parameter name");
        p.optional = optional;
        return p;
    }

    // Takes the longest run of letters, digits and underscores, and a digit may come first. `what`
    // is used just for the error text.
    std::string identifier(const char* what) {
        std::size_t start = pos_;
        while (!atEnd() && (std::isalnum(static_cast<unsigned char>(peek())) || peek() == '_')) ++pos_;
        if (start == pos_) fail(std::string("expected ") + what);
        return s_.substr(start, pos_ - start);
    }

    void expect(char c) {
        if (peek() != c) fail(std::string("expected '") + c + "'");
        ++pos_;
    }
    void skipSpace() {
        while (!atEnd() && std::isspace(static_cast<unsigned char>(peek()))) ++pos_;
    }
    bool atEnd() const { return pos_ >= s_.size(); }
    char peek() const { return atEnd() ? '\0' : s_[pos_]; }
    [[noreturn]] void fail(const std::string& why) const {
        throw TemplateError(why + " at column " + std::to_string(pos_ + 1) + " of \"" + s_ + "\"");
    }

    // Held by reference, so the text must outlive the parser; parseTemplate meets this by using a
    // temporary parser within one expression.
    const std::string& s_;
    std::size_t pos_ = 0;
    int nextGroup_ = 0;
};

}  // namespace

OperationTemplate parseTemplate(const std::string& text) { return TemplateParser(text).parse(); }

}  // namespace quorhost
