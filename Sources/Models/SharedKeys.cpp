#include "Models/SharedKeys.h"

#include "Platform/AppPaths.h"

QUrl fileStorageURL(const QString& fileName)
{
    // applicationSupport() makes the folder; a failure there shows up as a
    // missing file later, which reads as the key's default.
    return QUrl::fromLocalFile(AppPaths::applicationSupport() + u'/' + fileName);
}
