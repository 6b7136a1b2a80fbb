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
    // The run sends the tracks as they are when it starts, whatever the events taken while its window
    // is drawn do to the document.
    ProgramController(form, LumetProgrammer::ReadTracks(tracks), tripPoints, hysteresis, maxCurrents,
                      noSignalTracks, turnOffPoints);
}
