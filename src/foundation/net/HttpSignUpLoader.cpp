/*
 * Emits the held reply before scheduling its deletion, then clears it, so a repeated call emits
 * null.
 */
#include "foundation/net/HttpSignUpLoader.h"

#include <QNetworkReply>

HttpSignUpLoader::HttpSignUpLoader(QObject* parent)
    : QObject(parent)
{
}

void HttpSignUpLoader::_postFinished()
{
    emit signuploadfinished(m_reply);
    if (m_reply)
        m_reply->deleteLater();
    m_reply = nullptr;
}
