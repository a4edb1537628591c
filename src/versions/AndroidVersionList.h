#pragma once

#include <QString>
#include <QStringList>

// The Android versions that the hot-update settings can target: andriod_ver.ini
// in the batch-update folder, keys "1" to "28". The key is the number the
// service uses for a version; its text is what the form shows. A missing key
// leaves an empty name at its place, and an empty name never matches.
//
// The service's "androidver" is "全部" or numbers joined by "+"; the form
// shows the names of those numbers joined by "+". Numbers this list cannot
// name (a newer Android, a key missing from the file) are not shown but are
// kept and sent back, so that a save never drops a target the service holds.
class AndroidVersionList
{
public:
    static constexpr int kCount = 28;

    AndroidVersionList() = default;
    explicit AndroidVersionList(const QStringList& names);

    // <current directory>/data/batchupdate/andriod_ver.ini
    static QString defaultPath();
    static AndroidVersionList fromFile(const QString& path = defaultPath());

    const QStringList& names() const { return m_names; }

    // The form's text for `androidver`: "全部" stays, otherwise the names of
    // the listed numbers in the order of the list.
    QString namesFor(const QString& androidver) const;
    // The parts of `androidver` that namesFor() cannot show, in their order.
    QStringList unnamedIds(const QString& androidver) const;
    // "andrver" for the form's text: "全部" stays; otherwise the numbers of
    // the names in the text and the `keptIds`, ascending, joined by "+".
    QString idsFor(const QString& shownText, const QStringList& keptIds = {}) const;

private:
    // The number whose decimal text is `part` and that has a name; 0 when none.
    int namedPosition(const QString& part) const;

    QStringList m_names;
};
