#pragma once

#include <sys/types.h>
#include <string>
#include <string_view>

namespace pluvo {

// Whether the text of an ALSA substream's status file says the stream is capturing now
// ("state: RUNNING"). A closed or merely prepared stream is not in use.
bool capture_status_running(std::string_view status_text);

// Whether any capture substream under an ALSA proc root (normally /proc/asound) is running:
// card<N>/pcm<M>c/sub<K>/status. Unreadable parts count as not running.
bool any_capture_running(const std::string& asound_root);

// Whether a file-descriptor link target names a video capture node: /dev/video<N>.
bool is_video_device_path(std::string_view link_target);

// Whether a /dev-like directory holds any video<N> node. Without one nobody can hold a camera,
// and the process walk is skipped.
bool video_devices_present(const std::string& dev_root);

// Whether a process owned by `uid` under a proc root (normally /proc) holds a video node open,
// judged from its fd/* links. Processes of other users are not looked into.
bool any_process_holds_video(const std::string& proc_root, uid_t uid);

// Whether a line of /proc/<pid>/maps maps a video node (/dev/video<N>).
bool video_mapping_line(std::string_view line);

// Whether a process owned by `uid` streams from a camera: it holds a video node open and has
// it mapped (the capture buffers). Services and probes that only open the node do not count.
bool any_process_streams_video(const std::string& proc_root, uid_t uid);

}  // namespace pluvo
