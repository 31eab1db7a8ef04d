/*
 * Checks Event semantics. Manual reset stays signalled until reset, and auto reset is taken by one
 * waiter. WaitForAll succeeds only when every listed event is set together, taking the auto-reset
 * ones and leaving manual ones set.
 */
#include "platform/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using platform::Event;
using namespace std::chrono_literals;

TEST(Event, ManualResetStaysSignalledForEveryWaiter)
{
    Event e(Event::Reset::Manual);
    EXPECT_FALSE(e.Wait(10ms));
    e.Set();
    EXPECT_TRUE(e.Wait(0ms));
    EXPECT_TRUE(e.Wait(0ms));
    e.ResetEvent();
    EXPECT_FALSE(e.Wait(0ms));
}

TEST(Event, AutoResetWakesExactlyOneWaiter)
{
    Event e(Event::Reset::Auto);
    std::atomic<int> woke{0};
    std::thread a([&] { if (e.Wait(500ms)) ++woke; });
    std::thread b([&] { if (e.Wait(500ms)) ++woke; });
    // Gives both threads time to start waiting before the single Set.
    std::this_thread::sleep_for(50ms);
    e.Set();
    a.join();
    b.join();
    EXPECT_EQ(woke, 1);
    EXPECT_FALSE(e.IsSet());
}

TEST(Event, WaitWakesWhenAnotherThreadSets)
{
    Event e(Event::Reset::Manual);
    std::thread setter([&] {
        std::this_thread::sleep_for(30ms);
        e.Set();
    });
    EXPECT_TRUE(e.Wait(5s));
    setter.join();
}

TEST(Event, WaitForAllNeedsEveryEventAtOnce)
{
    Event a(Event::Reset::Auto), b(Event::Reset::Auto), m(Event::Reset::Manual);
    a.Set();
    // b and m are unset, so this times out after 20 ms.
    EXPECT_FALSE(Event::WaitForAll({&a, &b, &m}, 20ms));
    EXPECT_TRUE(a.IsSet()); // a failed wait takes nothing

    std::thread setter([&] {
        std::this_thread::sleep_for(20ms);
        b.Set();
        std::this_thread::sleep_for(20ms);
        m.Set();
    });
    EXPECT_TRUE(Event::WaitForAll({&a, &b, &m}, 5s));
    setter.join();
    EXPECT_FALSE(a.IsSet()); // auto-reset ones are taken together
    EXPECT_FALSE(b.IsSet());
    EXPECT_TRUE(m.IsSet());
    // An empty list is already satisfied.
    EXPECT_TRUE(Event::WaitForAll({}, 0ms));
}

TEST(Event, ManyProducersAndConsumersLoseNoSignal)
{
    // Five workers each wait for their own "go", answer on their own "done";
    // the controller waits for all "done" at once, as the ranged download does.
    constexpr int Workers = 5, Rounds = 200;
    std::vector<std::unique_ptr<Event>> go, done;
    for (int i = 0; i < Workers; ++i) {
        go.push_back(std::make_unique<Event>(Event::Reset::Auto));
        done.push_back(std::make_unique<Event>(Event::Reset::Auto));
    }
    std::atomic<int> work{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < Workers; ++i)
        threads.emplace_back([&, i] {
            for (int r = 0; r < Rounds; ++r) {
                // Auto reset: each Set lets this worker through once.
                go[i]->Wait();
                ++work;
                done[i]->Set();
            }
        });
    std::vector<Event*> all;
    for (auto& d : done) all.push_back(d.get());
    for (int r = 0; r < Rounds; ++r) {
        for (auto& g : go) g->Set();
        ASSERT_TRUE(Event::WaitForAll(all, 10s));
        // Every worker must have finished this round, so the count is 5 after round 0 and 1000
        // after round 199.
        ASSERT_EQ(work, (r + 1) * Workers);
    }
    for (auto& t : threads) t.join();
}
