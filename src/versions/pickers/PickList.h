#pragma once

#include <QJsonArray>
#include <QPoint>
#include <QString>
#include <QStringList>

// The rules the pick-list dialogs share, without widgets: how a previous
// choice pre-checks a box, how the checked boxes become one text, and where
// the n-th box of a grid goes.
//
// A choice travels as one text: the chosen values joined by the picker's
// separator in the order of the choices, or "全部" when every value is chosen.
class PickList
{
public:
    static const QString kAll; // "全部"

    // The selection split at the separator, empty parts kept.
    static QStringList parts(const QString& selection, const QString& separator);

    // A box whose key is one of the selection's parts opens checked; every
    // box does when the first part is exactly "全部". An empty key is never
    // one of the parts, so an empty selection checks nothing.
    static bool isPreChecked(const QString& key, const QString& selection, const QString& separator);

    // The checked texts joined, or "全部" when as many are checked as there
    // are choices; empty when nothing is checked (no choices: never "全部").
    static QString outcome(const QStringList& checkedTexts, int choiceCount, const QString& separator);

    // The elements of a list the service sent, as texts: a text as it is, a
    // whole number as its digits, anything else empty.
    static QStringList texts(const QJsonArray& array);

    // Boxes placed row by row: the first at (x, y), `perRow` to a row
    // `columnStep` apart, rows `rowStep` apart.
    struct Grid {
        int x = 20;
        int y = 20;
        int columnStep = 0;
        int perRow = 1;
        int rowStep = 40;
    };
    static QPoint position(int index, const Grid& grid);
    // Rows needed for `count` boxes.
    static int rowCount(int count, const Grid& grid);
};
