-- Session script for scripts/host-check, run by ardour7-lua with the Dummy backend:
--   ardour7-lua host-check.lua FORMAT PLUGIN_DIR EXPECTED_PARAMS SECONDS SESSION_DIR
-- Prints one "RESULT key=value ..." line on success; any failure raises an error,
-- which makes ardour7-lua exit non-zero.

local fmt          = arg[1]
local plugin_dir   = arg[2]
local expected     = tonumber (arg[3])
local seconds      = tonumber (arg[4])
local session_dir  = arg[5]

local PLUGIN_NAME  = "Quillon"
local PLUGIN_MAKER = "Brightvale"
local LV2_URI      = "https://brightvale.example/plugins/quillon"
local PROBE        = "Quillon Host Check Probe"
local RATE         = 48000
local MIN_PEAK     = 0.001 -- -60 dBFS, against a -12 dBFS tone: only "not silent", not a sound check

local function fail (msg)
	error (fmt .. ": " .. msg, 0)
end

if not (fmt and plugin_dir and expected and seconds and session_dir) then
	error ("usage: host-check.lua VST3|LV2 PLUGIN_DIR EXPECTED_PARAMS SECONDS SESSION_DIR", 0)
end

local ptype
if fmt == "VST3" then
	ptype = ARDOUR.PluginType.VST3
elseif fmt == "LV2" then
	ptype = ARDOUR.PluginType.LV2
else
	error ("unknown format " .. fmt, 0)
end

local function starts_with (s, prefix)
	return s ~= nil and s:sub (1, #prefix) == prefix
end

local function dbfs (v)
	if v <= 0 then return -math.huge end
	return 20 * math.log (v, 10)
end

if create_session (session_dir, "hostcheck", RATE) == nil then
	fail ("Ardour could not create a session with the Dummy backend")
end
if not AudioEngine:current_backend_name ():find ("Dummy") then
	fail ("expected the Dummy backend, got " .. AudioEngine:current_backend_name ())
end

-- Discovery: exactly the plug-in in our private search path, not one installed elsewhere.
local found, elsewhere = nil, {}
for info in ARDOUR.LuaAPI.list_plugins ():iter () do
	if info.type == ptype and info.name == PLUGIN_NAME then
		local ours
		if ptype == ARDOUR.PluginType.VST3 then
			ours = starts_with (info.path, plugin_dir .. "/")
		else
			-- lilv gives no bundle path; LV2_PATH holds only our copy, so the URI identifies it
			ours = info.unique_id == LV2_URI
		end
		if ours then
			if found then fail ("discovered more than once in " .. plugin_dir) end
			found = info
		else
			elsewhere[#elsewhere + 1] = info.path .. " " .. info.unique_id
		end
	end
end
if not found then
	local extra = ""
	if #elsewhere > 0 then extra = " (only found: " .. table.concat (elsewhere, ", ") .. ")" end
	fail ("Ardour did not discover " .. PLUGIN_NAME .. " in " .. plugin_dir .. extra)
end

local insert_proc = ARDOUR.LuaAPI.new_plugin (Session, found.unique_id, ptype, "")
if insert_proc:isnil () then
	fail ("Ardour discovered the plug-in but could not instantiate it")
end
local insert = insert_proc:to_insert ()
local plugin = insert:plugin (0)
if plugin:isnil () then
	fail ("the plug-in insert holds no plug-in instance")
end
local pinfo = plugin:get_info ()
if plugin:name () ~= PLUGIN_NAME or plugin:maker () ~= PLUGIN_MAKER then
	fail (string.format ("instantiated '%s' by '%s', expected '%s' by '%s'",
		plugin:name (), plugin:maker (), PLUGIN_NAME, PLUGIN_MAKER))
end
if ptype == ARDOUR.PluginType.VST3 and not starts_with (pinfo.path, plugin_dir .. "/") then
	fail ("instantiated from " .. pinfo.path .. ", not from " .. plugin_dir)
end
if pinfo.n_inputs:n_audio () ~= 2 or pinfo.n_outputs:n_audio () ~= 2
	or pinfo.n_inputs:n_midi () ~= 0 or pinfo.n_outputs:n_midi () ~= 0 then
	fail (string.format ("expected 2 audio in / 2 audio out and no MIDI, plug-in has %d/%d audio, %d/%d MIDI",
		pinfo.n_inputs:n_audio (), pinfo.n_outputs:n_audio (), pinfo.n_inputs:n_midi (), pinfo.n_outputs:n_midi ()))
end

-- Parameters as Ardour exposes them for automation: VST3 controls, or LV2 patch properties
-- (JUCE's LV2 wrapper has no control-port parameters). Left out: what the wrapper or host
-- adds, i.e. the ports Ardour hides (LV2 freewheel/enable) and the VST3 wrapper's trailing
-- "Bypass" parameter.
-- Ardour 7's Lua bindings lack PluginPropertyAutomation; it directly follows PluginAutomation.
local PLUGIN_AUTOMATION  = ARDOUR.AutomationType.PluginAutomation
local PROPERTY_AUTOMATION = ARDOUR.AutomationType.PluginPropertyAutomation or PLUGIN_AUTOMATION + 1
local params = {}
local automatable = insert_proc:to_automatable ()
for prm in automatable:all_automatable_params ():iter () do
	local t = prm:type ()
	if t == PLUGIN_AUTOMATION or t == PROPERTY_AUTOMATION then
		local ctrl = automatable:automation_control (prm, false)
		if not ctrl:isnil () and ctrl:name () ~= "hidden" then
			params[#params + 1] = ctrl:desc ().label
		end
	end
end
local n_params = #params
if ptype == ARDOUR.PluginType.VST3 and params[n_params] == "Bypass" then
	n_params = n_params - 1
end
if n_params ~= expected then
	fail (string.format ("Ardour exposes %d parameters, expected %d: %s", n_params, expected, table.concat (params, ", ")))
end

-- Chain on a stereo track: tone -> plug-in -> probe.
local tracks = Session:new_audio_track (2, 2, nil, 1, "Host Check", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
if tracks:size () ~= 1 then
	fail ("could not add a stereo audio track")
end
local track = tracks:front ()
local tone  = ARDOUR.LuaAPI.new_luaproc (Session, PROBE)
local probe = ARDOUR.LuaAPI.new_luaproc (Session, PROBE)
if tone:isnil () or probe:isnil () then
	fail ("Ardour did not find the Lua probe '" .. PROBE .. "' in its user scripts folder")
end
ARDOUR.LuaAPI.set_processor_param (tone, 0, 1)
if track:add_processor_by_index (tone, 0, nil, true) ~= 0
	or track:add_processor_by_index (insert_proc, 1, nil, true) ~= 0
	or track:add_processor_by_index (probe, 2, nil, true) ~= 0 then
	fail ("Ardour refused to insert the plug-in on a stereo track")
end

local order = {}
local i = 0
while true do
	local p = track:nth_plugin (i)
	if p:isnil () then break end
	local name = p:name ()
	if name == PROBE then
		name = ARDOUR.LuaAPI.get_processor_param (p, 0) > 0.5 and "tone" or "probe"
	end
	order[#order + 1] = name
	i = i + 1
end
if table.concat (order, ",") ~= "tone," .. PLUGIN_NAME .. ",probe" then
	fail ("unexpected processor order on the track: " .. table.concat (order, ","))
end
if insert:input_streams ():n_audio () ~= 2 or insert:output_streams ():n_audio () ~= 2 or insert:get_count () ~= 1 then
	fail (string.format ("plug-in insert is not one stereo instance (in %d, out %d, instances %d)",
		insert:input_streams ():n_audio (), insert:output_streams ():n_audio (), insert:get_count ()))
end

local function counters (proc)
	local shm = proc:to_insert ():plugin (0):to_luaproc ():shmem ()
	return shm:atomic_get_int (0), shm:atomic_get_int (1) / 1000000, shm:atomic_get_int (2), shm:atomic_get_int (3) / 1000000
end

-- Roll for a while; everything measured is a difference across the roll.
insert:clear_stats ()
local tone0 = counters (tone)
local probe0 = counters (probe)
Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
for _ = 1, 40 do
	if Session:transport_rolling () then break end
	sleep (0.05)
end
if not Session:transport_rolling () then
	fail ("the transport did not start rolling")
end
local start_pos = Session:transport_sample ()
sleep (seconds)
local end_pos = Session:transport_sample ()
local tone1, tone_peak = counters (tone)
local probe1, out_peak, nonfinite, out_level = counters (probe)
local timed, stats = insert:get_stats (0, 0, 0, 0)
local still_active = insert_proc:active ()
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)

local rolled    = end_pos - start_pos
local generated = tone1 - tone0
local processed = probe1 - probe0
local minimum   = math.floor (seconds * RATE / 2)

if rolled < minimum then
	fail (string.format ("transport advanced only %d samples in %.1f s", rolled, seconds))
end
if generated < minimum then
	fail (string.format ("the test tone generated only %d samples", generated))
end
if not still_active then
	fail ("the plug-in insert was deactivated while rolling")
end
if not timed then
	fail ("Ardour recorded no calls into the plug-in's process function while rolling")
end
if processed < minimum then
	fail (string.format ("only %d samples arrived after the plug-in (tone generated %d)", processed, generated))
end
if nonfinite > 0 then
	fail (string.format ("%d non-finite samples after the plug-in", nonfinite))
end
if tone_peak < MIN_PEAK then
	fail (string.format ("the test tone before the plug-in is silent (peak %.1f dBFS)", dbfs (tone_peak)))
end
if out_peak < MIN_PEAK then
	fail (string.format ("output after the plug-in is silent (peak %.1f dBFS, input %.1f dBFS)", dbfs (out_peak), dbfs (tone_peak)))
end

print (string.format ("RESULT name=%s maker=%s params=%d samples=%d rolled=%d in_peak_dbfs=%.1f out_peak_dbfs=%.1f out_level_dbfs=%.3f dsp_avg_us=%.0f dsp_max_us=%.0f",
	plugin:name (), plugin:maker (), n_params, processed, rolled, dbfs (tone_peak), dbfs (out_peak), dbfs (out_level), stats[3], stats[2]))
