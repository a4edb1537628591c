#pragma once

// What the tests of the iOS pages share: the iOS account's secid as the home
// page learns it, and answers for the file dialogs the pages open.

#include "foundation/ServerUrls.h"
#include "foundation/net/Http.h"
#include "foundation/net/ServiceReply.h"
#include "support/ModalAnswerer.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QJsonObject>
#include <QLineEdit>
#include <QMetaObject>
#include <QStringList>
#include <QWidget>
#include <QtTest>

#include <functional>

namespace iostest {

// The account's secid from "basicinfo", as the admin home page reads it
// into the login value "secid" (on which the IPA checks rely).
inline QString accountSecid(const QString& chid)
{
    const ServiceReply reply(Http::Post(g_urlMvbasic, {{"action", "basicinfo"}, {"chid", chid}}, "Basic_Info", false),
                             "Basic_Info");
    QJsonObject data = reply.dataObject();
    if (data.isEmpty())
        data = reply.dataTextObject();
    return data.value("gameinfo").toObject().value("mvsecid").toString();
}

// Answers a file dialog with `paths` (none: cancels it).
inline std::function<void(QWidget*)> chooseFiles(const QStringList& paths)
{
    return [paths](QWidget* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        QVERIFY2(files, "not a file dialog");
        QCOMPARE(files->windowTitle(), QStringLiteral("选择文件"));
        if (paths.isEmpty()) {
            QMetaObject::invokeMethod(files, "reject", Qt::QueuedConnection);
            return;
        }
        if (paths.size() == 1) {
            selectFileIn(files, paths.first());
        } else {
            // Several files: their names, quoted, in their folder.
            files->setDirectory(QFileInfo(paths.first()).absolutePath());
            QStringList quoted;
            for (const QString& path : paths)
                quoted.append(QLatin1Char('"') + QFileInfo(path).fileName() + QLatin1Char('"'));
            if (auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(quoted.join(QLatin1Char(' ')));
        }
        QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
    };
}

} // namespace iostest
