#pragma once

#include <QString>
#include <QStringList>
#include <QtTest>

// QCOMPARE as QtTest has it, but two texts (QString, or a QString and a
// literal) or two lists of texts that differ are shown readable: in UTF-8,
// with the place where they first differ marked "⟦" and named (character,
// line, column, and the two characters with their code points), and in full.
// QtTest itself writes every character beyond ASCII as a \u escape and cuts
// each text at about 200 characters, so the differing words of two Chinese
// box texts had to be decoded by hand.
//
// Every test program sees this header first (the precompiled header, or a
// forced include where that is off), so its QCOMPARE, and the QTRY_COMPARE
// built on it, is this one. Other types go to QtTest's own comparison as they
// were.
namespace textcompare {

bool compare(const QString& actual, const QString& expected, const char* actualExpression,
             const char* expectedExpression, const char* file, int line);
bool compare(const QString& actual, const char* expected, const char* actualExpression,
             const char* expectedExpression, const char* file, int line);
bool compare(const QStringList& actual, const QStringList& expected, const char* actualExpression,
             const char* expectedExpression, const char* file, int line);

template<typename Actual, typename Expected>
inline bool compare(const Actual& actual, const Expected& expected, const char* actualExpression,
                    const char* expectedExpression, const char* file, int line)
{
    return QTest::qCompare(actual, expected, actualExpression, expectedExpression, file, line);
}

// The text as the comparison shows it: in double quotes, every printable
// character as it is, line breaks, tabs, other white space and invisible
// characters escaped (\n, \t, \u3000), and "⟦" inserted before character
// `mark` (-1: none).
QString readable(const QString& text, int mark = -1);

} // namespace textcompare

#undef QCOMPARE
#define QCOMPARE(actual, expected)                                                                                     \
    do {                                                                                                               \
        if (!textcompare::compare(actual, expected, #actual, #expected, __FILE__, __LINE__))                           \
            return;                                                                                                    \
    } while (false)
