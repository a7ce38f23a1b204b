/*
 * Cancels work cooperatively through a tree of tokens: cancelling one runs its callbacks and then
 * cancels its children. Parents and the registry hold tokens weakly, so whoever runs the work must
 * keep its token alive. The registry groups tokens by id and cancels a group through the same
 * path. Only the cancelled flag is atomic; the containers have no lock, so calls that touch them
 * belong on one thread.
 */
#include "Arch/Cancellation.h"

#include <algorithm>

namespace arch {

std::shared_ptr<CancelToken> CancelToken::make(const std::shared_ptr<CancelToken>& parent)
{
    std::shared_ptr<CancelToken> token(new CancelToken);
    if (parent) {
        // A child of a cancelled parent starts out cancelled, since the parent's one pass over its
        // children is over.
        if (parent->isCancelled()) {
            token->m_cancelled = true;
        } else {
            auto& children = parent->m_children;
            std::erase_if(children, [](const auto& weak) { return weak.expired(); });
            children.push_back(token);
        }
    }
    return token;
}

void CancelToken::cancel()
{
    if (m_cancelled.exchange(true))
        return;
    // Both containers are emptied into locals first, so a callback may call onCancel or
    // removeOnCancel without upsetting the loop.
    auto callbacks = std::move(m_callbacks);
    m_callbacks.clear();
    auto children = std::move(m_children);
    m_children.clear();
    for (auto& [handle, callback] : callbacks)
        callback();
    for (auto& weak : children)
        if (auto child = weak.lock())
            child->cancel();
}

int CancelToken::onCancel(std::function<void()> callback)
{
    // Here the callback has already run, and -1 tells the caller there is nothing to remove.
    if (isCancelled()) {
        callback();
        return -1;
    }
    const int handle = m_nextHandle++;
    m_callbacks.emplace(handle, std::move(callback));
    return handle;
}

void CancelToken::removeOnCancel(int handle)
{
    m_callbacks.erase(handle);
}

void CancellationRegistry::add(const CancelID& id, const std::shared_ptr<CancelToken>& token)
{
    auto& list = m_tokens[id];
    std::erase_if(list, [](const auto& weak) { return weak.expired(); });
    list.push_back(token);
}

void CancellationRegistry::remove(const CancelID& id, const std::shared_ptr<CancelToken>& token)
{
    auto it = m_tokens.find(id);
    if (it == m_tokens.end())
        return;
    // Drops dead entries too, and leaves other live tokens under this id registered.
    std::erase_if(*it, [&](const auto& weak) {
        auto locked = weak.lock();
        return !locked || locked == token;
    });
    if (it->empty())
        m_tokens.erase(it);
}

void CancellationRegistry::cancel(const CancelID& id)
{
    auto list = m_tokens.take(id);
    for (auto& weak : list)
        if (auto token = weak.lock())
            token->cancel();
}

void CancellationRegistry::cancelAll()
{
    auto all = std::move(m_tokens);
    m_tokens.clear();
    for (auto& list : all)
        for (auto& weak : list)
            if (auto token = weak.lock())
                token->cancel();
}

bool CancellationRegistry::has(const CancelID& id) const
{
    auto it = m_tokens.constFind(id);
    if (it == m_tokens.constEnd())
        return false;
    return std::any_of(it->begin(), it->end(), [](const auto& weak) { return !weak.expired(); });
}

} // namespace arch
