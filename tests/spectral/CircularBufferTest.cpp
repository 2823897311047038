/*
 * Checks the ring buffer's wrap-around indexing, and the output queue's first-in-first-out order
 * both when its contents wrap and when it grows past its reserved size.
 */
#include "spectral/CircularBuffer.h"
#include "spectral/OutputQueue.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using trisep::CircularBuffer;
using trisep::OutputQueue;

TEST (CircularBuffer, WrapsWritesReadsAndAvailability)
{
    CircularBuffer<float> ring;
    ring.setSize (8);
    std::vector<float> a (6);
    std::iota (a.begin(), a.end(), 1.0f);
    ring.write (a.data(), 6);
    EXPECT_EQ (ring.getNumAvailable(), 6);
    // Leaves one unread sample, the 6 in cell 5, so the next write of five must wrap past cell 7.
    ring.advanceRead (5);
    ring.write (a.data(), 5); // wraps: cells 6, 7, 0, 1, 2
    EXPECT_EQ (ring.getNumAvailable(), 6);

    std::vector<float> out (6);
    ring.read (out.data(), 6);
    EXPECT_EQ (out, (std::vector<float>{6, 1, 2, 3, 4, 5}));

    const std::vector<float> b{9, 9, 9, 9};
    ring.overwrite (b.data(), 4);
    // The expected values show that the earlier read did not move the read position: overwrite
    // replaced the first four cells from there.
    ring.read (out.data(), 6);
    EXPECT_EQ (out, (std::vector<float>{9, 9, 9, 9, 4, 5}));
}

TEST (OutputQueue, FifoAcrossWrapAndGrowth)
{
    OutputQueue q;
    q.reserve (5);
    const std::vector<float> a{1, 2, 3, 4};
    q.push (a.data(), 4);
    q.pop (3);
    q.push (a.data(), 4); // wraps inside the ring
    q.push (nullptr, 2);  // beyond the reserve: grows, keeping order
    EXPECT_EQ (q.getSize(), 7);
    std::vector<float> out (7);
    q.peek (out.data(), 7);
    EXPECT_EQ (out, (std::vector<float>{4, 1, 2, 3, 4, 0, 0}));
    // Popping more than is queued just empties the queue.
    q.pop (100);
    EXPECT_EQ (q.getSize(), 0);
}
