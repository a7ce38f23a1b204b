// The ordered hand-on of chunks worked on several threads, which a pull of
// tasks uses to write its first tasks while the rest are decoded.
#include "Platform/Cloud/Parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace {

struct Span {
    qsizetype begin;
    qsizetype end;
};

// Each chunk handed on once, in order, after its work, whatever thread did it.
TEST(ChunksInOrder, everyChunkIsHandedOnOnceInOrderAfterItsWork)
{
    const struct {
        qsizetype count;
        qsizetype chunk;
    } cases[] = {{0, 10}, {1, 10}, {10, 10}, {1000, 7}, {1000, 125}, {5, 1}};
    for (const auto& c : cases) {
        std::vector<std::atomic<int>> worked(static_cast<size_t>(c.count));
        std::vector<Span> handed;
        cloud::forEachChunkInOrder(
            c.count, c.chunk,
            [&](qsizetype begin, qsizetype end) {
                for (qsizetype i = begin; i < end; ++i)
                    ++worked[static_cast<size_t>(i)];
            },
            [&](qsizetype begin, qsizetype end) {
                for (qsizetype i = begin; i < end; ++i)
                    ASSERT_EQ(worked[static_cast<size_t>(i)].load(), 1) << i;
                handed.push_back({begin, end});
            });
        qsizetype next = 0;
        for (const Span& span : handed) {
            EXPECT_EQ(span.begin, next) << c.count << '/' << c.chunk;
            EXPECT_LE(span.end - span.begin, c.chunk);
            EXPECT_GT(span.end, span.begin);
            next = span.end;
        }
        EXPECT_EQ(next, c.count);
        for (const auto& count : worked)
            EXPECT_EQ(count.load(), 1);
    }
}

// The earliest failing chunk's failure is thrown, and nothing from it on is handed on.
TEST(ChunksInOrder, theEarliestFailureIsThrownAndNothingFromItOnIsHandedOn)
{
    constexpr qsizetype count = 1000;
    constexpr qsizetype chunk = 10;
    qsizetype handedTo = 0;
    try {
        cloud::forEachChunkInOrder(
            count, chunk,
            [&](qsizetype begin, qsizetype end) {
                for (qsizetype i = begin; i < end; ++i) {
                    if (i == 705)
                        throw std::runtime_error("late");
                    if (i == 305)
                        throw std::runtime_error("early");
                }
            },
            [&](qsizetype begin, qsizetype end) {
                EXPECT_EQ(begin, handedTo);
                handedTo = end;
            });
        ADD_FAILURE() << "nothing was thrown";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "early");
    }
    EXPECT_EQ(handedTo, 300);
}

} // namespace
