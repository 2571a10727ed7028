#include "plan_answers.h"

#include <QEventLoop>

namespace qmx {

PlanAnswer::PlanAnswer() : m_slot(std::make_shared<Slot>()) {}

void PlanAnswer::operator()(bool yes) const {
    const QMutexLocker lock(&m_slot->lock);
    if (m_slot->closed || m_slot->answer)
        return;
    m_slot->answer = yes;
    // Queued: the loop lives in the unit's thread, which takes the answer when it runs.
    if (m_slot->loop)
        QMetaObject::invokeMethod(m_slot->loop, &QEventLoop::quit, Qt::QueuedConnection);
}

std::optional<bool> PlanAnswer::given() const {
    const QMutexLocker lock(&m_slot->lock);
    return m_slot->answer;
}

void PlanAnswer::wake(QEventLoop *loop) const {
    const QMutexLocker lock(&m_slot->lock);
    m_slot->loop = loop;
}

void PlanAnswer::close() const {
    const QMutexLocker lock(&m_slot->lock);
    m_slot->closed = true;
    m_slot->loop = nullptr;
}

} // namespace qmx
