/*
 * Carries one account through a single pass: the login value main_chid selects both the package
 * store and the question put to the service, and the answer's md5 and url join the store's path as
 * the download's parameters. Each outcome that offers no newer package returns before a download
 * is built.
 */
#include "integration/startSDKApkAsyncUpdate.h"

#include "foundation/LoginValues.h"
#include "foundation/widgets/msg_box_widget.h"
#include "integration/CustomSdkQuery.h"
#include "integration/merge/AsynDownLoad.h"
#include "integration/merge/SdkPackageStore.h"

#include <QDebug>
#include <QMessageBox>

void startSDKApkAsyncUpdate()
{
    const QString mainChid = loginValue(QStringLiteral("main_chid"));
    const SdkPackageStore store(mainChid);
    // A folder that cannot be made is only logged; the question is still asked, and a download
    // would still get the same path.
    if (!store.ensureFolder())
        qWarning().noquote() << "SDK package folder cannot be made:" << store.folder();

    const CustomSdkQuery query(CustomSdkQuery::SdkPackage);
    const CustomSdkQuery::Outcome outcome = query.ask(mainChid);
    if (outcome.transportFailed) {
        msg_box_information(outcome.message, QMessageBox::Ok, 500, 300);
        return;
    }
    if (!outcome.answered) {
        qWarning().noquote() << "SDK package check failed:" << outcome.message;
        return;
    }
    if (!outcome.newer) {
        qDebug() << "SDK package check: nothing newer";
        return;
    }
    qDebug().noquote() << "SDK package check: a newer package is named, md5" << outcome.md5;
    AsynDownLoad download({{QStringLiteral("file"), store.packagePath()},
                           {QStringLiteral("md5"), outcome.md5},
                           {QStringLiteral("url"), outcome.url}});
    download.start();
}
