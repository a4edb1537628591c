/*
 * Builds an empty model; the page's rows sit in m_rows.
 */
#include "jobs/link_mymodel.h"

link_mymodel::link_mymodel(QObject* parent)
    : QStandardItemModel(parent)
{
}
