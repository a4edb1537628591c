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
// result kept under its name for the user is never written over by a later try.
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
    // when it did. Otherwise the file is kept under path() for the user, and
    // the answer is the note that says why it could not take the name and
    // where it is.
    QString putInPlace();

    // Removes the file now: what arrived is not the result.
    void discard();

    // The note of a checked result kept under `keptPath` because it could not
    // take the name `resultPath` (`reason`, in Chinese).
    static QString keptNotice(const QString& resultPath, const QString& reason, const QString& keptPath);

private:
    QString m_resultPath;
    QString m_path;
    // The file took the result's name or is kept: it is not this fetch's to remove.
    bool m_handedOver = false;
};
