#include "support/TextCompare.h"

#include <algorithm>

namespace textcompare {

namespace {

// QtTest writes a failure into a buffer of this many bytes and cuts the rest.
constexpr int kQtTestMessageBytes = 1024;

const QString kMark = QStringLiteral("⟦");

// The code point that starts at `at`, and how many UTF-16 units it takes.
char32_t codePointAt(const QString& text, int at, int* units = nullptr)
{
    const QChar first = text.at(at);
    if (first.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()) {
        if (units)
            *units = 2;
        return QChar::surrogateToUcs4(first, text.at(at + 1));
    }
    if (units)
        *units = 1;
    return first.unicode();
}

QString escaped(char32_t c)
{
    switch (c) {
    case '"':
        return QStringLiteral("\\\"");
    case '\\':
        return QStringLiteral("\\\\");
    case '\n':
        return QStringLiteral("\\n");
    case '\r':
        return QStringLiteral("\\r");
    case '\t':
        return QStringLiteral("\\t");
    case ' ':
        return QStringLiteral(" ");
    default:
        break;
    }
    // A full-width or non-breaking space, a zero-width character or a lone
    // surrogate looks like something else, or like nothing.
    if (QChar::isSpace(c) || !QChar::isPrint(c) || QChar::isSurrogate(c)) {
        return c > 0xffff ? QStringLiteral("\\u{%1}").arg(uint(c), 0, 16)
                          : QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
    }
    return QString::fromUcs4(&c, 1);
}

// Where two texts first differ: the UTF-16 index of the first code point that
// is not the same in both (the length of the shorter when one begins the other).
int firstDifference(const QString& a, const QString& b)
{
    const int common = std::min(a.size(), b.size());
    int at = 0;
    while (at < common && a.at(at) == b.at(at))
        ++at;
    // Never between the halves of a pair that differs in its second half.
    if (at > 0 && at < common && a.at(at - 1).isHighSurrogate())
        --at;
    return at;
}

// "'x' (U+0078)", or "the end of the text".
QString characterAt(const QString& text, int at)
{
    if (at >= text.size())
        return QStringLiteral("the end of the text");
    const char32_t c = codePointAt(text, at);
    const QString number = QString::number(uint(c), 16).toUpper().rightJustified(4, QLatin1Char('0'));
    return QStringLiteral("'%1' (U+%2)").arg(escaped(c), number);
}

// "character 27 (line 2, column 5)", counted from 1 in code points.
QString placeOf(const QString& text, int at)
{
    int character = 1;
    int line = 1;
    int column = 1;
    for (int i = 0; i < at;) {
        int units = 1;
        const char32_t c = codePointAt(text, i, &units);
        i += units;
        ++character;
        if (c == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return line == 1 ? QStringLiteral("character %1").arg(character)
                     : QStringLiteral("character %1 (line %2, column %3)").arg(character).arg(line).arg(column);
}

char* copyOf(const QString& text)
{
    return qstrdup(text.toUtf8().constData());
}

// A shown text cut to the characters around its mark, for a failure line
// that QtTest would cut elsewhere.
QString around(const QString& shown)
{
    constexpr int kAround = 30;
    const int mark = shown.indexOf(kMark);
    int from = std::max(0, mark - kAround);
    int to = std::min(int(shown.size()), mark + kMark.size() + kAround);
    // Never between the halves of a pair.
    if (from > 0 && shown.at(from).isLowSurrogate())
        --from;
    if (to < shown.size() && shown.at(to).isLowSurrogate())
        ++to;
    return (from > 0 ? QStringLiteral("…") : QString()) + shown.mid(from, to - from)
        + (to < shown.size() ? QStringLiteral("…") : QString());
}

// A shown value and what of it the failure line shows when the whole would
// not fit there.
struct Shown {
    QString whole;
    QString excerpt;
};

// Fails the comparison with `failure` and the two values as QtTest lays them
// out. QtTest cuts its message, wherever that falls: when the whole would not
// fit, it goes to a warning first, and the failure line shows the excerpts.
bool fail(const QString& failure, const Shown& actual, const Shown& expected, const char* actualExpression,
          const char* expectedExpression, const char* file, int line)
{
    const QByteArray whole = failure.toUtf8() + "\n   Actual   (" + actualExpression + "): " + actual.whole.toUtf8()
        + "\n   Expected (" + expectedExpression + "): " + expected.whole.toUtf8();
    if (whole.size() < kQtTestMessageBytes - 64) {
        return QTest::compare_helper(false, failure.toUtf8().constData(), copyOf(actual.whole),
                                     copyOf(expected.whole), actualExpression, expectedExpression, file, line);
    }
    QTest::qWarn(whole.constData(), file, line);
    const QString shown = failure + QStringLiteral(" [in full in the warning before; here only around the mark]");
    return QTest::compare_helper(false, shown.toUtf8().constData(), copyOf(actual.excerpt), copyOf(expected.excerpt),
                                 actualExpression, expectedExpression, file, line);
}

QString differenceText(const QString& actual, const QString& expected, int at)
{
    return QStringLiteral("from %1 on (marked %2), the actual has %3 where the expected has %4")
        .arg(placeOf(actual, at), kMark, characterAt(actual, at), characterAt(expected, at));
}

Shown textShown(const QString& text, int markAt)
{
    const QString whole = readable(text, markAt);
    return {whole, around(whole)};
}

// The list one text a line; the excerpt names its size and shows the marked
// text around its mark, or the first text beyond the other list.
Shown listShown(const QStringList& list, int markedItem, int markAt)
{
    const QString size = list.size() == 1 ? QStringLiteral("1 text") : QStringLiteral("%1 texts").arg(list.size());
    QString whole = size;
    for (int i = 0; i < list.size(); ++i)
        whole += QStringLiteral("\n      [%1] ").arg(i) + readable(list.at(i), i == markedItem ? markAt : -1);
    QString excerpt = size;
    if (markedItem < list.size()) {
        const QString item = readable(list.at(markedItem), markAt);
        excerpt += QStringLiteral("\n      [%1] ").arg(markedItem) + (markAt >= 0 ? around(item) : item.left(60));
    }
    return {whole, excerpt};
}

} // namespace

QString readable(const QString& text, int mark)
{
    QString shown = QStringLiteral("\"");
    for (int i = 0; i < text.size();) {
        if (i == mark)
            shown += kMark;
        int units = 1;
        shown += escaped(codePointAt(text, i, &units));
        i += units;
    }
    if (mark >= text.size())
        shown += kMark;
    shown += QLatin1Char('"');
    return shown;
}

bool compare(const QString& actual, const QString& expected, const char* actualExpression,
             const char* expectedExpression, const char* file, int line)
{
    if (actual == expected)
        return QTest::qCompare(actual, expected, actualExpression, expectedExpression, file, line);
    const int at = firstDifference(actual, expected);
    return fail(QStringLiteral("Compared texts are not the same: ") + differenceText(actual, expected, at),
                textShown(actual, at), textShown(expected, at), actualExpression, expectedExpression, file, line);
}

bool compare(const QString& actual, const char* expected, const char* actualExpression,
             const char* expectedExpression, const char* file, int line)
{
    return compare(actual, QString::fromUtf8(expected), actualExpression, expectedExpression, file, line);
}

bool compare(const QStringList& actual, const QStringList& expected, const char* actualExpression,
             const char* expectedExpression, const char* file, int line)
{
    if (actual == expected)
        return QTest::qCompare(actual, expected, actualExpression, expectedExpression, file, line);
    const int common = std::min(actual.size(), expected.size());
    int item = 0;
    while (item < common && actual.at(item) == expected.at(item))
        ++item;
    QString failure = QStringLiteral("Compared lists of texts are not the same: ");
    if (actual.size() != expected.size())
        failure += QStringLiteral("the actual has %1, the expected %2; ").arg(actual.size()).arg(expected.size());
    int at = -1;
    if (item < common) {
        at = firstDifference(actual.at(item), expected.at(item));
        failure += QStringLiteral("text [%1] differs %2").arg(item).arg(differenceText(actual.at(item), expected.at(item), at));
    } else {
        failure += QStringLiteral("the first %1 are the same").arg(common);
    }
    return fail(failure, listShown(actual, item, at), listShown(expected, item, at), actualExpression,
                expectedExpression, file, line);
}

} // namespace textcompare
