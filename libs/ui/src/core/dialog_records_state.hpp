// The dialogs' own state records, one of each type, kept by the application record so that a
// dialog's pair declares its record without the record's owner naming it.
#pragma once

#include <memory>
#include <typeindex>
#include <unordered_map>

namespace qw::ui {

class DialogRecords {
public:
    // The record of type T, made with its starting values when first asked for.
    template <class T>
    T& get() {
        return slot<T>();
    }
    template <class T>
    const T& get() const {
        return slot<T>();
    }

private:
    template <class T>
    T& slot() const {
        std::shared_ptr<void>& slot = records_[std::type_index(typeid(T))];
        if (!slot) slot = std::make_shared<T>();
        return *static_cast<T*>(slot.get());
    }

    // Made on first use, by readers too.
    mutable std::unordered_map<std::type_index, std::shared_ptr<void>> records_;
};

}  // namespace qw::ui
