// Command templates and the runtime-parameter records the host lays out from them.
//
// Layout rule (2-byte packing, no padding): for each flag in template order
// "<FLAG>FlagEncountered" (int32), one field per parameter, "<FLAG>FlagParamsSet"
// (int32 per parameter); then the main parameters in the same shape, named after the
// first one ("<first>Encountered", fields, "<first>ParamsSet"); then the trailer
// "calledFromFunction", "calledFromMacro" (int32) and "threadInfo" (pointer).
// number = double; string = text handle; wave = wave handle;
// dataFolderAndName = data-folder handle + 32-byte zero-terminated name.
#pragma once

#include <quorhost/Abi.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorhost {

enum class ParamType { Number, String, Wave, DataFolderAndName };

struct TemplateParam {
    ParamType type;
    std::string name;
    int count = 1;          // wave[12]:dataWaves has 12
    bool optional = false;  // inside [...]
    int group = -1;         // index of its {...} group within the flag, -1 if none
};

struct TemplateFlag {
    std::string name;                   // without the slash: "GSZE"
    std::vector<TemplateParam> params;  // empty for a flag without value
};

struct OperationTemplate {
    std::string name;
    std::vector<TemplateFlag> flags;
    std::vector<TemplateParam> mainParams;
};

struct TemplateError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Parses "Name /F=number:x /G={number:a, number:b} /Z[=number:q] wave[12]:w". Throws TemplateError.
OperationTemplate parseTemplate(const std::string& text);

enum class FieldKind { Int32, Double, TextHandle, WaveHandle, DataFolderAndName, Pointer };

struct RecordField {
    std::string name;
    FieldKind kind;
    std::size_t offset;
    std::size_t elementSize;  // bytes of one element
    int count;                // elements (arrays: params-set, wave[12])
};

constexpr std::size_t kDataFolderNameBytes = 32;
constexpr std::size_t kDataFolderAndNameSize = sizeof(void*) + kDataFolderNameBytes;

class RecordLayout {
public:
    RecordLayout() = default;
    static RecordLayout fromTemplate(const OperationTemplate& t);

    std::size_t size() const { return size_; }
    const std::vector<RecordField>& fields() const { return fields_; }
    bool has(const std::string& name) const;
    const RecordField& field(const std::string& name) const;  // throws std::out_of_range
    std::size_t offsetOf(const std::string& name, int index = 0) const;

private:
    void add(std::string name, FieldKind kind, std::size_t elementSize, int count);
    std::vector<RecordField> fields_;
    std::size_t size_ = 0;
};

// A zero-filled record of a given layout, with typed access by field name. The kind of
// the field is checked (setInt on a double field throws std::logic_error).
class ParamRecord {
public:
    explicit ParamRecord(RecordLayout layout);

    void* data() { return bytes_.data(); }
    const void* data() const { return bytes_.data(); }
    std::size_t size() const { return layout_.size(); }
    const RecordLayout& layout() const { return layout_; }

    void setInt(const std::string& field, int32_t v, int index = 0);
    int32_t getInt(const std::string& field, int index = 0) const;
    void setDouble(const std::string& field, double v, int index = 0);
    double getDouble(const std::string& field, int index = 0) const;
    // Text, wave or data-folder handle; also threadInfo.
    void setHandle(const std::string& field, Handle h, int index = 0);
    Handle getHandle(const std::string& field, int index = 0) const;
    void setDataFolderAndName(const std::string& field, Handle folder, const std::string& name);
    std::string getName(const std::string& field) const;  // name part of a dataFolderAndName

private:
    char* at(const std::string& field, int index, std::initializer_list<FieldKind> kinds);
    const char* at(const std::string& field, int index, std::initializer_list<FieldKind> kinds) const;
    RecordLayout layout_;
    std::vector<unsigned char> bytes_;
};

}  // namespace quorhost
