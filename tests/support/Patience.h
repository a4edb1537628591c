#pragma once

#include <QtTest>

// How long a test waits for something the console does on its own time (a
// timer's tick, a reply, a box from another thread). QtTest's QTRY_ macros
// give up after 5 s, which a machine with every core busy can exceed; a wait
// ends as soon as its condition holds, so only a failing test waits this long.
constexpr int kPatienceMs = 60000;

// The QTRY_ macros wait for their condition against the clock and report a
// failure once their time is out. Qt's own count steps rather than time (a
// busy machine stretches them) and, having failed, wait twice as long again
// to say whether more time would have helped: a failing wait of 60 s took
// three minutes, and two of them ran into CTest's limit without a message.
#define MOVANE_TRY_WAIT(expr, timeout) static_cast<void>(QTest::qWaitFor([&]() { return bool(expr); }, (timeout)))

#undef QTRY_VERIFY_WITH_TIMEOUT
#define QTRY_VERIFY_WITH_TIMEOUT(expr, timeout)                                                                        \
    do {                                                                                                               \
        MOVANE_TRY_WAIT(expr, timeout);                                                                                \
        QVERIFY(expr);                                                                                                 \
    } while (false)
#undef QTRY_VERIFY2_WITH_TIMEOUT
#define QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, timeout)                                                    \
    do {                                                                                                               \
        MOVANE_TRY_WAIT(expr, timeout);                                                                                \
        QVERIFY2(expr, messageExpression);                                                                             \
    } while (false)
#undef QTRY_COMPARE_WITH_TIMEOUT
#define QTRY_COMPARE_WITH_TIMEOUT(expr, expected, timeout)                                                             \
    do {                                                                                                               \
        MOVANE_TRY_WAIT((expr) == (expected), timeout);                                                                \
        QCOMPARE((expr), expected);                                                                                    \
    } while (false)

#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, kPatienceMs)
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, kPatienceMs)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, kPatienceMs)
