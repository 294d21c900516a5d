#pragma once
// Internal helpers shared by the layer's sources; not for its users.
#include "Engine.h"
#include "FbError.h"

#include <firebird/Interface.h>
#include <ibase.h>

namespace zk::db::detail {

// An engine status that throws on error, disposed with the object.
class Status {
public:
    Status() : m_status(Engine::master()->getStatus()), m_wrapper(m_status) {}
    ~Status() { m_status->dispose(); }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
    Firebird::ThrowStatusWrapper* operator&() { return &m_wrapper; }
    Firebird::ThrowStatusWrapper* get() { return &m_wrapper; }

private:
    Firebird::IStatus* m_status;
    Firebird::ThrowStatusWrapper m_wrapper;
};

// Runs f; an engine failure becomes a DatabaseError with the given context.
template <typename F>
auto guarded(const QString& context, F&& f) -> decltype(f())
{
    try {
        return f();
    } catch (const Firebird::FbException& e) {
        throw makeDatabaseError(e.getStatus(), context);
    }
}

}  // namespace zk::db::detail
