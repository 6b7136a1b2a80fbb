// Where the programming run reads the editor's track view.

#include "app/lighting_editor/programmer/lumet_device_commands.h"
#include "app/lighting_editor/programmer/lumet_programmer.h"
#include "app/lighting_editor/tracks/lumet_scrollable_tracks.h"
#include "app/lighting_editor/tracks/lumet_track.h"
#include "app/lighting_editor/tracks/lumet_track_element.h"

LumetProgramTracks LumetProgrammer::ReadTracks(const LumetScrollableTracks& tracks) {
    LumetProgramTracks program;
    for (int32_t n = 1; n <= static_cast<int32_t>(program.size()); ++n) {
        const LumetTrack* track = tracks.track(n);
        if (!track) {
            continue;
        }
        std::vector<LumetProgramSegment>& segments = program[static_cast<size_t>(n - 1)];
        for (int32_t i = 1; i <= track->GetTrackCount(); ++i) {
            if (const LumetTrackElement* segment = track->GetTrack(i)) {
                segments.push_back({segment->time(), segment->brightness()});
            }
        }
    }
    return program;
}

void LumetDeviceCommands::ProgramController(QWidget* form, const LumetScrollableTracks& tracks,
                                            const LumetChannelValues& tripPoints,
                                            const LumetChannelValues& hysteresis,
                                            const LumetChannelValues& maxCurrents,
                                            const LumetChannelValues& noSignalTracks,
                                            const LumetChannelValues& turnOffPoints) {
    // Nothing can change the tracks while the run's busy loop holds the thread, so reading them first
    // sends what the programmer would read after connecting.
    ProgramController(form, LumetProgrammer::ReadTracks(tracks), tripPoints, hysteresis, maxCurrents,
                      noSignalTracks, turnOffPoints);
}
