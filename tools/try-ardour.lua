-- Builds the session that tools/try-ardour.sh opens in Ardour: one audio track
-- ("Guitar", mono in, stereo out) with the Linux VST plug-in found at
-- TRY_PLUGIN as its first processor, on Ardour's "None (Dummy)" backend so
-- that no sound card is needed. Run by ardour7-lua; everything comes from the
-- environment:
--   TRY_PLUGIN       the plug-in's .so, in a folder on LXVST_PATH, already
--                    indexed by ardour-vst-scanner
--   TRY_SESSION_DIR  the session folder to create (must not exist)
--   TRY_SESSION_NAME the session's name
--   TRY_INPUT        the dummy backend's device, i.e. what the track hears:
--                    "Sine Wave" (the default), "Silence", "Pink Noise", ...
-- Prints "PLUGIN-NAME: <name>" for the caller, and exits non-zero when the
-- plug-in is not listed or cannot be instantiated.

io.stdout:setvbuf("no")

local plugin_path = os.getenv("TRY_PLUGIN")
local session_dir = os.getenv("TRY_SESSION_DIR")
local session_name = os.getenv("TRY_SESSION_NAME") or "try"
assert(plugin_path and session_dir, "TRY_PLUGIN and TRY_SESSION_DIR must be set")

-- nil, or a shared pointer to nothing (raw pointers have no isnil).
local function missing(object)
  if object == nil then return true end
  local ok, empty = pcall(function() return object:isnil() end)
  return ok and empty
end

local function fail(message)
  print("ERROR: " .. message)
  if not missing(Session) then close_session() end
  os.exit(1)
end

if missing(AudioEngine:set_backend("None (Dummy)", "", "")) then
  fail("no \"None (Dummy)\" backend")
end
local input = os.getenv("TRY_INPUT") or "Sine Wave"
if AudioEngine:set_device_name(input) ~= 0 then fail("the dummy backend has no device " .. input) end
if AudioEngine:start(false) ~= 0 then fail("the dummy backend did not start") end

if missing(create_session(session_dir, session_name, 48000)) then
  fail("could not create the session in " .. session_dir)
end

-- The indexed plug-ins of every kind (listed once a session exists); ours
-- is the Linux VST whose file is ours.
local info = nil
for p in ARDOUR.LuaAPI.list_plugins():iter() do
  if p.type == ARDOUR.PluginType.LXVST then
    print(string.format("LXVST: %s | id %s | %s", p.name, p.unique_id, p.path))
    if p.path == plugin_path then info = p end
  end
end
if not info then fail("Ardour does not list " .. plugin_path .. " among its Linux VSTs") end
print("PLUGIN-NAME: " .. info.name)

local tracks = Session:new_audio_track(1, 2, nil, 1, "Guitar",
  ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local track = nil
for t in tracks:iter() do track = t end
if not track then fail("could not add a track") end
-- Tracks play what they hear, transport running or not.
Session:cfg():set_session_monitoring(ARDOUR.MonitorChoice.MonitorInput)

local proc = ARDOUR.LuaAPI.new_plugin(Session, info.unique_id, ARDOUR.PluginType.LXVST, "")
if missing(proc) then fail("Ardour could not instantiate " .. info.name) end
if track:add_processor_by_index(proc, 0, nil, true) ~= 0 then
  fail("could not add " .. info.name .. " to the track")
end

Session:save_state("", false, false, false, false, false)
print("SESSION: " .. session_dir .. "/" .. session_name .. ".ardour")
close_session()
