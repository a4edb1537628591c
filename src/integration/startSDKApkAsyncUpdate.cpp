#include "integration/startSDKApkAsyncUpdate.h"

#include "foundation/LoginValues.h"
#include "integration/CustomSdkQuery.h"

#include <QDebug>

void startSDKApkAsyncUpdate()
{
    const QString mainChid = loginValue(QStringLiteral("main_chid"));
    const CustomSdkQuery query(CustomSdkQuery::SdkPackage);
    const CustomSdkQuery::Outcome outcome = query.ask(mainChid);
    if (!outcome.answered) {
        qWarning().noquote() << "SDK package check failed:" << outcome.message;
        return;
    }
    if (!outcome.newer) {
        qDebug() << "SDK package check: nothing newer";
        return;
    }
    qDebug().noquote() << "SDK package check: a newer package is named, md5" << outcome.md5;
}
