#pragma once

#include "Arch/BuiltinDependencies.h"
#include "Arch/Dependencies.h"

#include <QList>
#include <QUrl>

#include <memory>

namespace TestSupport {

// While in scope, the pages the code under test opens in the browser are recorded here.
class OpenedUrls {
public:
    OpenedUrls()
        : m_values(arch::derivedDependencies([urls = m_urls](arch::DependencyValues& d) {
              d.set<arch::OpenURLProvider>([urls](const QUrl& url) {
                  urls->append(url);
                  return true;
              });
          })),
          m_scope(m_values)
    {
    }
    QList<QUrl> urls() const { return *m_urls; }

private:
    std::shared_ptr<QList<QUrl>> m_urls = std::make_shared<QList<QUrl>>();
    arch::DependencyValues m_values;
    arch::DependencyScope m_scope;
};

} // namespace TestSupport
