#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

// A counted reference to an object with AddRef and Release: holding one keeps the object alive,
// and the object dies when the last reference goes. Taking a raw pointer adds a reference, so a
// newly made object (whose count starts at 0) is owned by the first TComPtr it is given to.
template <class T>
class TComPtr {
public:
    TComPtr() noexcept = default;
    TComPtr(std::nullptr_t) noexcept {}
    TComPtr(T* Ptr) noexcept
        : FPtr(Ptr) {
        if (FPtr) {
            FPtr->AddRef();
        }
    }
    TComPtr(const TComPtr& Other) noexcept
        : TComPtr(Other.FPtr) {}
    TComPtr(TComPtr&& Other) noexcept
        : FPtr(std::exchange(Other.FPtr, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    TComPtr(const TComPtr<U>& Other) noexcept
        : TComPtr(static_cast<T*>(Other.get())) {}
    ~TComPtr() { reset(); }

    TComPtr& operator=(TComPtr Other) noexcept {
        std::swap(FPtr, Other.FPtr);
        return *this;
    }

    // Drops the reference held, if any.
    void reset() noexcept {
        if (T* old = std::exchange(FPtr, nullptr)) {
            old->Release();
        }
    }
    T* get() const noexcept { return FPtr; }
    T* operator->() const noexcept { return FPtr; }
    T& operator*() const noexcept { return *FPtr; }
    explicit operator bool() const noexcept { return FPtr != nullptr; }

    friend bool operator==(const TComPtr& A, const TComPtr& B) { return A.FPtr == B.FPtr; }

private:
    T* FPtr = nullptr;
};
