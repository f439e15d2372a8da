#pragma once

#include <memory>
#include <type_traits>

// Deleter that learns how to destroy the object where the owning pointer is
// filled, so a lower layer can own an object whose type only a higher layer
// defines. Converts implicitly from std::default_delete, so
// `owned = std::make_unique<U>()` works wherever U is complete.
template <class T>
class ErasedDelete {
  public:
    ErasedDelete() = default;
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ErasedDelete(std::default_delete<U>)  // NOLINT: implicit on purpose
        : destroy_([](T* p) { delete static_cast<U*>(p); }) {}

    void operator()(T* p) const {
        if (destroy_ != nullptr) destroy_(p);
    }

  private:
    void (*destroy_)(T*) = nullptr;
};

template <class T>
using Owned = std::unique_ptr<T, ErasedDelete<T>>;
