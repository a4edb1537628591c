#pragma once

#include <QByteArray>
#include <QString>

// What a blocking form post hands back: the reply body, the text to show for a
// failure and the failure's code. Callers test `errorCode` first; any value
// other than 0 is a failure whose `errorText` is meant for a message box.
//
//     const auto [body, errorText, errorCode] = Http::Post(url, map, "Get_List", false);
struct PostResult {
    QByteArray body;
    QString errorText;
    // QNetworkReply::NetworkError, or EnvelopeFailed for a request that could
    // not be built and was never sent.
    int errorCode = 0;

    // The request could not be encrypted (no usable account key): nothing was sent.
    static constexpr int EnvelopeFailed = -1;

    bool ok() const { return errorCode == 0; }
};
