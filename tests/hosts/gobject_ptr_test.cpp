/*
 * Checks that GObjectPtr owns exactly one reference in each of its adopt, ref_sink and ref modes.
 * Also checks that SignalConnection keeps its instance alive and disconnects its handler when it
 * is destroyed. Finalisation is observed through Watch, which registers a GLib weak pointer that
 * GLib sets to null once the object is finalised. Moving either wrapper must leave the source
 * empty, so that only the destination releases what it holds.
 */
#include <gtest/gtest.h>

#include "hosts/desktop/gobject_ptr.hpp"

namespace {

using quillora::hosts::GObjectPtr;
using quillora::hosts::SignalConnection;

// Whether the object has been finalised, through a weak pointer.
struct Watch {
    // Set to nullptr by GLib when the object is finalised, because its address is registered as a
    // weak pointer.
    GObject* object = nullptr;
    explicit Watch(gpointer o) : object(G_OBJECT(o)) {
        g_object_add_weak_pointer(object, reinterpret_cast<gpointer*>(&object));
    }
    // The weak pointer is removed only while the object is still alive. After finalisation, GLib
    // has already dropped the registration and object is null.
    ~Watch() {
        if (object) g_object_remove_weak_pointer(object, reinterpret_cast<gpointer*>(&object));
    }
    [[nodiscard]] bool alive() const { return object != nullptr; }
};

TEST(GObjectPtr, HoldsExactlyOneReference) {
    // adopt: the creator's reference is handed over.
    auto* plain = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
    Watch watch_plain(plain);
    {
        // adopt takes over the reference from g_object_new without adding one, so leaving the
        // scope finalises the object. Because the move leaves p empty, only moved releases that
        // reference.
        auto p = GObjectPtr<GObject>::adopt(plain);
        auto moved = std::move(p);
        EXPECT_FALSE(p);
        EXPECT_EQ(moved.get(), plain);
    }
    EXPECT_FALSE(watch_plain.alive());

    // ref_sink: a floating object becomes owned, and goes with the pointer.
    auto* floating = G_OBJECT(g_object_new(G_TYPE_INITIALLY_UNOWNED, nullptr));
    Watch watch_floating(floating);
    {
        // The initially-unowned object starts floating. ref_sink turns the floating reference into
        // the pointer's own, so no separate unref is needed.
        auto p = GObjectPtr<GObject>::ref_sink(floating);
        EXPECT_FALSE(g_object_is_floating(floating));
    }
    EXPECT_FALSE(watch_floating.alive());

    // ref: someone else's object survives the pointer.
    auto* shared = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
    Watch watch_shared(shared);
    { auto p = GObjectPtr<GObject>::ref(shared); }
    EXPECT_TRUE(watch_shared.alive());
    g_object_unref(shared);
    EXPECT_FALSE(watch_shared.alive());
}

// The notify handler counts each time it runs through the int passed as user data.
void count_notify(GObject*, GParamSpec*, gpointer data) { ++*static_cast<int*>(data); }

TEST(SignalConnection, DisconnectsWhenItGoesAndKeepsTheInstanceUntilThen) {
    auto* object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
    Watch watch(object);
    int calls = 0;
    {
        // The connection takes its own reference to the instance. That is why the unref below does
        // not finalise the object.
        SignalConnection c(object, "notify", G_CALLBACK(&count_notify), &calls);
        // The owner lets go first; the connection still holds the instance.
        g_object_unref(object);
        ASSERT_TRUE(watch.alive());
        SignalConnection moved = std::move(c);
        EXPECT_FALSE(c.connected());
        EXPECT_TRUE(moved.connected());
        // A call count of 1 shows that the handler moved along with the connection.
        g_signal_emit_by_name(object, "notify", nullptr);
        EXPECT_EQ(calls, 1);
    }
    // When moved goes out of scope it disconnects and drops the last reference, which finalises
    // the object.
    EXPECT_FALSE(watch.alive());

    // The test keeps its own reference to kept, so the emit after the connection is gone still
    // reaches a live object, and the count must stay at 1.
    auto* kept = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
    { SignalConnection c(kept, "notify", G_CALLBACK(&count_notify), &calls); }
    g_signal_emit_by_name(kept, "notify", nullptr);
    EXPECT_EQ(calls, 1) << "a handler ran after its connection was gone";
    g_object_unref(kept);
}

}  // namespace
