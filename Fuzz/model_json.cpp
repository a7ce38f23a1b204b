// The JSON of every model that comes from outside (cloud records, shared
// files, imports): whatever decodes is written and read back the same. The
// first byte picks the model.

#include "FuzzSupport.h"

#include "Models/CalendarSource.h"
#include "Models/Event.h"
#include "Models/EventRecurrence.h"
#include "Models/GoogleCalendarColors.h"
#include "Models/Participant.h"
#include "Models/PetStore.h"
#include "Models/UserCalendar.h"
#include "Models/UserInfo.h"

#include "VelCore/Models/Area.h"
#include "VelCore/Models/Project.h"
#include "VelCore/Models/ProjectSection.h"
#include "VelCore/Models/Recurrence.h"
#include "VelCore/Models/TaskDo.h"

// libFuzzer calls this once, before the first input, so what is set up here serves every later
// input of the process.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An empty input has no byte to pick with, and since size_t is unsigned, size - 1 would wrap
    // round to a huge length.
    if (size < 1)
        return 0;
    const QByteArray text = Fuzz::bytes(data + 1, size - 1);
    // The remainder runs from 0 to 12: a first byte of 48 gives 9, PetStore, and only 12 reaches
    // the default. A new case needs a larger divisor, or one branch is never reached; changing the
    // divisor also makes saved inputs decode as other models.
    switch (data[0] % 13) {
    case 0: Fuzz::decodeJson<TaskDo>(text, "TaskDo"); break;
    case 1: Fuzz::decodeJson<Project>(text, "Project"); break;
    case 2: Fuzz::decodeJson<ProjectSection>(text, "ProjectSection"); break;
    case 3: Fuzz::decodeJson<Area>(text, "Area"); break;
    case 4: Fuzz::decodeJson<Recurrence>(text, "Recurrence"); break;
    case 5: Fuzz::decodeJson<Event>(text, "Event"); break;
    case 6: Fuzz::decodeJson<EventRecurrence>(text, "EventRecurrence"); break;
    case 7: Fuzz::decodeJson<UserCalendar>(text, "UserCalendar"); break;
    case 8: Fuzz::decodeJson<UserInfo>(text, "UserInfo"); break;
    case 9: Fuzz::decodeJson<PetStore>(text, "PetStore"); break;
    case 10: Fuzz::decodeJson<Participant>(text, "Participant"); break;
    case 11: Fuzz::decodeJson<GoogleCalendarColors>(text, "GoogleCalendarColors"); break;
    default: Fuzz::decodeJson<CalendarSource>(text, "CalendarSource"); break;
    }
    // Zero lets libFuzzer keep the input in its corpus, also when the text did not decode.
    return 0;
}
