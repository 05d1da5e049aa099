/*
 * Keeps the run's one Session on the heap; it is created by the first call to session() and never
 * deleted. resetSession closes each open workspace before replacing the record with a default one.
 */
#include "Session.h"

namespace voz {
namespace {
Session* g_session = nullptr;
}

Session& session()
{
    if (!g_session)
        g_session = new Session;
    return *g_session;
}

void resetSession()
{
    Session& s = session();
    for (auto* ws : {&s.WorkWorkspace, &s.UserGlsWorkspace, &s.VatWorkspace, &s.IcsWorkspace, &s.GlsWorkspace, &s.AisWorkspace,
                     &s.DefaultWorkspace})
        if (*ws)
            (*ws)->close();
    *g_session = Session{};
}

}  // namespace voz
