#pragma once
// A callback bound to one object's member function: the class library's method pointer
// ("closure"). Two words, copied freely, no allocation; empty when nothing is bound.
#include <utility>

namespace Rtl {

template <class Signature>
class TClosure;

template <class... Args>
class TClosure<void(Args...)> {
public:
    TClosure() = default;

    // Binds Method of Object: TClosure<void(TObject*, int)>::Bind<&TForm1::Handler>(form).
    template <auto Method, class Object>
    static TClosure Bind(Object* object)
    {
        TClosure closure;
        closure.object_ = object;
        closure.thunk_ = [](void* target, Args... args) { (static_cast<Object*>(target)->*Method)(std::forward<Args>(args)...); };
        return closure;
    }

    explicit operator bool() const { return thunk_ != nullptr; }
    bool IsEmpty() const { return thunk_ == nullptr; }
    void Clear() { *this = TClosure(); }
    void* Object() const { return object_; }

    void operator()(Args... args) const { thunk_(object_, std::forward<Args>(args)...); }

    friend bool operator==(const TClosure& a, const TClosure& b) { return a.object_ == b.object_ && a.thunk_ == b.thunk_; }

private:
    void* object_ = nullptr;
    void (*thunk_)(void*, Args...) = nullptr;
};

class TObject;
// Notification with a value: the engine's, the package layer's and the component's.
using TCommNotifyEvent = TClosure<void(TObject* Sender, int NotifyType)>;
// Notification without a value: AfterOpen, BeforeClose.
using TNotifyEvent = TClosure<void(TObject* Sender)>;

}  // namespace Rtl
