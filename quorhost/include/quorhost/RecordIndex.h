// Where each value of a command template lies in its runtime-parameter record, found
// once when an operation registers, so that filling the record from a command line
// looks up no field by name: a flag by its index in a table of folded names, each of
// its values by its slot.
#pragma once

#include <quorhost/Layout.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace quorhost {

// One value position of a flag or of the main parameters, in template order.
struct ValueSlot {
    std::size_t param;   // its parameter in the flag's (or the main) parameter list
    int element;         // element of an array parameter
    std::size_t offset;  // of this element in the record
};

// A flag's fields, or the main parameters': "...Encountered", the values, "...ParamsSet".
struct ValuesPlace {
    std::size_t encountered = 0;
    std::size_t paramsSet = 0;     // of its first int32 (when there are slots)
    std::vector<ValueSlot> slots;  // slot k is marked set at paramsSet + 4 * k
};

class RecordIndex {
public:
    RecordIndex() = default;
    RecordIndex(const OperationTemplate& t, const RecordLayout& layout);

    // The index of the template's flag of that name in any letter case, or -1.
    int flag(const std::string& name) const;
    const ValuesPlace& flagPlace(int flag) const { return flags_[static_cast<std::size_t>(flag)]; }
    bool hasMain() const { return hasMain_; }
    const ValuesPlace& mainPlace() const { return main_; }

    std::size_t calledFromFunction() const { return calledFromFunction_; }
    std::size_t calledFromMacro() const { return calledFromMacro_; }
    std::size_t threadInfo() const { return threadInfo_; }

private:
    std::vector<ValuesPlace> flags_;
    std::vector<std::pair<std::string, int>> flagsByName_;  // upper-case names, sorted
    ValuesPlace main_;
    bool hasMain_ = false;
    std::size_t calledFromFunction_ = 0, calledFromMacro_ = 0, threadInfo_ = 0;
};

}  // namespace quorhost
