#pragma once

#include <QString>

// The file into which one fetch of a job's result downloads, and in which the
// result waits for its check. It lies beside the result, under the result's
// name, a mark of this fetch's own and ".part" (download_app.apk.3f09a1c2.part),
// so that it takes the result's name in one rename on the same file system.
//
// No two fetches share a name: none picks one that is taken or that another
// fetch of this console holds. Two fetches of one result at once (two pages on
// one package, a package changed and chosen again while its first row still
// downloads) never write, check or remove each other's file, and a checked
// result kept for the user is never written over by a later try.
//
// A checked result that cannot take the result's name is kept for the user
// under a name that opens as the package it is: the result's name with this
// fetch's mark before its extension (download_app.3f09a1c2.apk). Only a file
// still on its way, or one that cannot be moved even there, ends in ".part".
//
// A fetch removes only its own file: this object does, when it goes, unless
// the file took the result's name or was kept. A console that ends without
// going through that (a crash) leaves the file behind; nothing writes to it.
//
// One fetch uses it, from one thread; fetches in several threads may each
// hold one.
class ResultPart
{
public:
    explicit ResultPart(QString resultPath);
    // Removes the file unless it is in place or kept.
    ~ResultPart();
    ResultPart(const ResultPart&) = delete;
    ResultPart& operator=(const ResultPart&) = delete;

    // Where the download goes.
    QString path() const { return m_path; }
    QString resultPath() const { return m_resultPath; }

    // Gives the complete, checked file the result's name in one step (an
    // earlier result stays until then, and stays when this fails). Empty
    // when it did. Otherwise the file is kept for the user (keptPath()),
    // and the answer is the note that says why it could not take the name
    // and where it is.
    QString putInPlace();
    // Where a result that could not take its name is kept: the result's name
    // with the mark before its extension, never over another file; path()
    // when even that move failed. Empty until putInPlace() kept it.
    QString keptPath() const { return m_keptPath; }

    // Removes the file now: what arrived is not the result.
    void discard();

    // The note of a checked result kept under `keptPath` because it could not
    // take the name `resultPath` (`reason`, in Chinese).
    static QString keptNotice(const QString& resultPath, const QString& reason, const QString& keptPath);

private:
    // Moves the file to a kept name of its own; where it is afterwards.
    QString keep();

    QString m_resultPath;
    QString m_mark;
    QString m_path;
    QString m_keptPath;
    // The file took the result's name or is kept: it is not this fetch's to remove.
    bool m_handedOver = false;
};
