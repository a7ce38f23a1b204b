/*
 * Holds a task's construction, encryption, JSON form, debug text, equality and hash. Encryption
 * covers only notes and title, so dates, IDs and recurrence stay readable while isEncrypted is
 * true. The debug text is built from the output of toJson(), so it shows what the encoder writes.
 */
#include "VelCore/Models/TaskDo.h"

#include "FieldCipher.h"

#include <QJsonDocument>

using VelCoreModels::CipherDirection;
using VelCoreModels::transformFields;

// Without explicit values, the two beforeDone IDs copy a.projectID and a.sectionID, which other
// initialisers move from. Members are initialised in the order the class declares them, not the
// order written here, so both must be declared before projectID and sectionID.
TaskDo::TaskDo(Arguments a)
    : beforeDoneProjectID(a.beforeDoneProjectID.value_or(a.projectID)),
      beforeDoneSectionID(a.beforeDoneSectionID.value_or(a.sectionID)),
      id(std::move(a.id)),
      notes(std::move(a.notes)),
      projectID(std::move(a.projectID)),
      sectionID(std::move(a.sectionID)),
      title(std::move(a.title)),
      recurrence(std::move(a.recurrence)),
      creationDate(a.creationDate),
      completionDate(a.completionDate),
      deadline(a.deadline),
      deletionDate(a.deletionDate),
      endDate(a.endDate),
      endRepeatDate(a.endRepeatDate),
      lastRepeatDate(a.lastRepeatDate),
      reminder(a.reminder),
      startDate(a.startDate),
      priority(a.priority),
      coins(a.coins),
      index(a.index),
      isRepeating(a.isRepeating),
      done(a.done),
      endDateIncludesTime(a.endDateIncludesTime),
      hadChanges(true),
      isEncrypted(a.isEncrypted),
      startDateIncludesTime(a.startDateIncludesTime)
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

// Lines follow the order of the field names, not that of the JSON object. A field absent from the
// JSON prints as "nil", and a nested object prints as compact JSON on one line.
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

// Out of line, as the hash is: the tuples of all the fields are built here only.
bool TaskDo::operator==(const TaskDo& other) const
{
    return velFields() == other.velFields();
}

size_t qHash(const TaskDo& task, size_t seed) noexcept
{
    return VelCoreFields::hashOf(task, seed);
}
