#pragma once

#include <QMap>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

// What the main window's navigation tree holds for an account, decided from
// its login values alone: the platform ("plat": "a" Android, "i" iOS) and the
// feature switches "mhot", "subpack", "compress" and "fasten" ("1" = on).
// The comparisons are exact: "A" or an empty plat is neither platform.
class NavigationPlan
{
public:
    // A top-level entry and its children. The children's leading blanks are
    // part of their texts (they indent them).
    struct Section {
        QString text;
        QString icon;      // resource path; empty for none
        QSize iconSize;    // scaled to this, aspect ignored; invalid: as it is
        QStringList children;
    };

    // The top-level entries in tree order, the six empty ones at the end included.
    static QVector<Section> sections(const QMap<QString, QString>& loginValues);
    // The same from the process's login values.
    static QVector<Section> sectionsForLogin();

    // The section number of a top-level entry's text; 0 for "基本设置" and
    // any text not listed.
    static int sectionIndex(const QString& topLevelText);

    static constexpr int kEmptyEntries = 6;
};
