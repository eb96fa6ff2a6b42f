#pragma once
// Owning handles for GObject instances and their signal handlers.
//
// GObjectPtr holds one reference and drops it in its destructor. Widgets and other initially
// floating objects are taken with ref_sink, objects handed over with a full reference (the
// result of a *_new function that is not floating) with adopt. SignalConnection disconnects
// its handler when it goes, and keeps the instance alive until then, so a handler can never
// outlive the object it is connected to nor be called after its receiver has gone.

#include <glib-object.h>
#include <utility>

namespace quillora::hosts {

template <class T>
class GObjectPtr {
public:
    GObjectPtr() noexcept = default;
    /// Takes over a full reference the caller owns.
    [[nodiscard]] static GObjectPtr adopt(T* object) noexcept {
        GObjectPtr p;
        p.m_object = object;
        return p;
    }
    /// Takes a reference of its own; a floating reference is sunk.
    [[nodiscard]] static GObjectPtr ref_sink(T* object) noexcept {
        if (object) g_object_ref_sink(object);
        return adopt(object);
    }
    /// Adds a reference of its own to an object that someone else owns.
    [[nodiscard]] static GObjectPtr ref(T* object) noexcept {
        if (object) g_object_ref(object);
        return adopt(object);
    }

    GObjectPtr(GObjectPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr&& other) noexcept {
        if (this != &other) {
            reset();
            m_object = std::exchange(other.m_object, nullptr);
        }
        return *this;
    }
    GObjectPtr(const GObjectPtr&) = delete;
    GObjectPtr& operator=(const GObjectPtr&) = delete;
    ~GObjectPtr() { reset(); }

    void reset() noexcept {
        if (m_object) g_object_unref(std::exchange(m_object, nullptr));
    }
    [[nodiscard]] T* get() const noexcept { return m_object; }
    explicit operator bool() const noexcept { return m_object != nullptr; }

private:
    T* m_object = nullptr;
};

/// One signal handler, disconnected when this goes.
class SignalConnection {
public:
    SignalConnection() noexcept = default;
    SignalConnection(gpointer instance, const char* signal, GCallback callback, gpointer data)
        : m_instance(GObjectPtr<GObject>::ref(G_OBJECT(instance))),
          m_id(g_signal_connect(instance, signal, callback, data)) {}
    SignalConnection(SignalConnection&& other) noexcept
        : m_instance(std::move(other.m_instance)), m_id(std::exchange(other.m_id, 0)) {}
    SignalConnection& operator=(SignalConnection&& other) noexcept {
        if (this != &other) {
            disconnect();
            m_instance = std::move(other.m_instance);
            m_id = std::exchange(other.m_id, 0);
        }
        return *this;
    }
    SignalConnection(const SignalConnection&) = delete;
    SignalConnection& operator=(const SignalConnection&) = delete;
    ~SignalConnection() { disconnect(); }

    void disconnect() noexcept {
        if (m_instance && m_id) g_signal_handler_disconnect(m_instance.get(), m_id);
        m_id = 0;
        m_instance.reset();
    }
    [[nodiscard]] bool connected() const noexcept { return m_id != 0; }

private:
    GObjectPtr<GObject> m_instance;
    gulong m_id = 0;
};

}  // namespace quillora::hosts
