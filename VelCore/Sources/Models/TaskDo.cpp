#include "VelCore/Models/TaskDo.h"

#include "FieldCipher.h"

#include <QJsonDocument>

using VelCoreModels::CipherDirection;
using VelCoreModels::transformFields;

TaskDo::TaskDo(Arguments a)
    : beforeDoneProjectID(a.beforeDoneProjectID.value_or(a.projectID)),
      beforeDoneSectionID(a.beforeDoneSectionID.value_or(a.sectionID)),
      coins(a.coins),
      creationDate(a.creationDate),
      completionDate(a.completionDate),
      deadline(a.deadline),
      deletionDate(a.deletionDate),
      done(a.done),
      endDate(a.endDate),
      endDateIncludesTime(a.endDateIncludesTime),
      endRepeatDate(a.endRepeatDate),
      hadChanges(true),
      id(std::move(a.id)),
      index(a.index),
      isEncrypted(a.isEncrypted),
      isRepeating(a.isRepeating),
      lastRepeatDate(a.lastRepeatDate),
      notes(std::move(a.notes)),
      priority(a.priority),
      projectID(std::move(a.projectID)),
      recurrence(std::move(a.recurrence)),
      reminder(a.reminder),
      sectionID(std::move(a.sectionID)),
      startDate(a.startDate),
      startDateIncludesTime(a.startDateIncludesTime),
      title(std::move(a.title))
{
}

void TaskDo::encrypt(const QString& recoveryCode)
{
    transformFields<2>(isEncrypted, CipherDirection::encrypt, recoveryCode, {&notes, &title});
}

void TaskDo::decrypt(const QString& recoveryCode)
{
    transformFields<2>(isEncrypted, CipherDirection::decrypt, recoveryCode, {&notes, &title});
}

QJsonValue TaskDo::toJson() const
{
    return VelCoreFields::encode(*this);
}

TaskDo TaskDo::fromJson(const QJsonValue& json)
{
    return VelCoreFields::decode<TaskDo>(json);
}

QString TaskDo::debugDescription() const
{
    const QJsonObject object = toJson().toObject();
    QString text = QStringLiteral("TaskDo:");
    for (const auto& name : VelCoreFields::names<TaskDo>()) {
        const auto it = object.constFind(name);
        QString value = QStringLiteral("nil");
        if (it != object.constEnd()) {
            if (it->isString())
                value = it->toString();
            else if (it->isObject())
                value = QString::fromUtf8(QJsonDocument(it->toObject()).toJson(QJsonDocument::Compact));
            else
                value = it->toVariant().toString();
        }
        text += QStringLiteral("\n- ") + name + QStringLiteral(": ") + value;
    }
    return text;
}
