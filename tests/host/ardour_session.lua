-- Run by Ardour's session tool (ardour7-lua) from ardour_host_test.sh:
--   ardour7-lua ardour_session.lua create SESSION_FOLDER OUTPUT_FOLDER
--   ardour7-lua ardour_session.lua reload SESSION_FOLDER OUTPUT_FOLDER NAME
--   ardour7-lua ardour_session.lua play SESSION_FOLDER OUTPUT_FOLDER NAME
-- "create" makes a 48 kHz session on the dummy backend with a MIDI track that has Pulsewright as its instrument
-- and the recorder after it, plays it with the Studio kit and with "MIDI Only", sets a few parameters as a user
-- would, plays it once more and saves. "reload" opens the saved session in a new process, plays it and saves it
-- again. Each roll writes what the recorder saw; each phase writes the parameter values that the plug-in reports.
-- "play" makes a session, plays a fresh instance once and writes NAME.txt; nothing is saved.
-- The tempo comes from the environment variable PULSEWRIGHT_ARDOUR_TEMPO, which the test script sets; the sample rate,
-- the cycle's length and the beats to roll may come from PULSEWRIGHT_ARDOUR_RATE, _BLOCK and _BEATS.

local mode, sessionFolder, outputFolder = arg[1], arg[2], arg[3]
assert (mode == "create" or mode == "reload" or mode == "play", "usage: create|reload|play SESSION_FOLDER OUTPUT_FOLDER")

local sessionName = "pulsewright"

local function setting (name, default)
	local value = tonumber (os.getenv (name) or default)
	assert (value ~= nil, name .. " does not hold a number")
	return value
end

local tempo = setting ("PULSEWRIGHT_ARDOUR_TEMPO")
local sampleRate = setting ("PULSEWRIGHT_ARDOUR_RATE", "48000")
local blockSize = setting ("PULSEWRIGHT_ARDOUR_BLOCK", "1024")

-- By default two repetitions of the 8-beat Verse: 16 beats.
local rollSamples = math.ceil (setting ("PULSEWRIGHT_ARDOUR_BEATS", "16") * 60 * sampleRate / tempo)

-- Set through Ardour before saving, as normalised values: "House" is item 3 of 7 genres, "Full Song" item 1
-- of 2, "808" item 1 of 5 kits.
local savedSettings = {
	{ "Genre", 3 / 6 },
	{ "Density", 0.7 },
	{ "Playback", 1.0 },
	{ "Sound Kit", 1 / 4 },
}
local midiOnly = 1.0 -- "MIDI Only", the last of five kits

local function fail (message)
	error ("FAIL: " .. message, 0)
end

-- Everything below waits for a condition. The guard only turns a hang into a message before ctest's timeout.
local function waitFor (what, condition)
	local started = os.time ()
	while not condition () do
		if os.difftime (os.time (), started) > 240 then
			fail ("gave up waiting for " .. what)
		end
		sleep (0.01)
	end
end

local function startEngine ()
	ARDOUR.config ():set_hide_dummy_backend (false)
	local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
	if backend:isnil () then
		fail ("the dummy backend is not available")
	end
	-- Faster than real time: the checks count samples, never seconds.
	backend:set_driver ("10x Speed")
	backend:set_device_name ("Silence")
	backend:set_sample_rate (sampleRate)
	backend:set_buffer_size (blockSize)
	if AudioEngine:start (false) ~= 0 then
		fail ("the audio engine does not start")
	end
end

local function checkSession ()
	if Session:nominal_sample_rate () ~= sampleRate then
		fail ("session sample rate " .. Session:nominal_sample_rate ())
	end
	if Session:get_block_size () ~= blockSize then
		fail ("block size " .. Session:get_block_size ())
	end
end

local function drumTrack ()
	for route in Session:get_routes ():iter () do
		if route:name () == "Drums" then
			return route:to_track ()
		end
	end
	fail ("no track \"Drums\" in the session")
end

-- The instrument and the recorder, which must follow it directly.
local function processors (track)
	local instrument = track:nth_plugin (0)
	local recorder = track:nth_plugin (1)
	if instrument:isnil () or instrument:name () ~= "Pulsewright" then
		fail ("the track's first plug-in is not Pulsewright")
	end
	if recorder:isnil () or recorder:name () ~= "MIDI and Peak Recorder" then
		fail ("the recorder does not follow the instrument")
	end
	return instrument:to_insert (), recorder:to_insert ()
end

local function parameterIndex (insert, label)
	local plugin = insert:plugin (0)
	for i = 0, plugin:parameter_count () - 1 do
		local _, t = plugin:get_parameter_descriptor (i, ARDOUR.ParameterDescriptor ())
		if t[2].label == label then
			return i
		end
	end
	fail ("no parameter \"" .. label .. "\"")
end

local function setParameter (insert, label, value)
	if not ARDOUR.LuaAPI.set_processor_param (insert, parameterIndex (insert, label), value) then
		fail ("cannot set \"" .. label .. "\"")
	end
end

-- The values the plug-in reports to Ardour (not Ardour's own controls), one "label value" line each.
local function writeParameters (insert, file)
	local plugin = insert:plugin (0)
	local f = assert (io.open (outputFolder .. "/" .. file, "w"))
	for i = 0, plugin:parameter_count () - 1 do
		local _, t = plugin:get_parameter_descriptor (i, ARDOUR.ParameterDescriptor ())
		local value = ARDOUR.LuaAPI.get_plugin_insert_param (insert, i, false)
		f:write (string.format ("%s\t%.9g\n", t[2].label, value))
	end
	f:close ()
end

-- Rolls from sample 0 until the recorder has seen rollSamples, stops, and writes the rolling cycles and
-- their MIDI events with absolute sample positions. Cycles outside the transport's roll go to the same file
-- marked "stopped" when they carry MIDI, which the plug-in must not send there.
local function roll (recorderInsert, file)
	local shm = recorderInsert:plugin (0):to_luaproc ():shmem ()

	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	waitFor ("the transport to stop", function () return not Session:transport_rolling () end)
	Session:request_locate (0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
	waitFor ("the locate to sample 0", function () return Session:transport_sample () == 0 end)

	shm:atomic_set_int (1, 1)
	waitFor ("the recorder to reset", function () return shm:atomic_get_int (1) == 0 end)

	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	waitFor ("the transport to pass sample " .. rollSamples, function () return shm:atomic_get_int (2) >= rollSamples end)
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	waitFor ("the transport to stop", function () return not Session:transport_rolling () end)

	local count = shm:atomic_get_int (0)
	if count >= 60000 then
		fail ("the recorder ran out of room")
	end

	local f = assert (io.open (outputFolder .. "/" .. file, "w"))
	local start, rolling, inRange = 0, false, false
	for i = 0, count - 1 do
		local r = shm:to_int (8 + i * 4):array ()
		if r[1] == -1 then
			start, rolling = r[2], r[4] == 1
			inRange = rolling and start < rollSamples
			if inRange then
				f:write (string.format ("block %d %d\n", start, r[3]))
			end
		elseif r[1] == -2 then
			if inRange then
				local peak = shm:to_float (8 + i * 4 + 3):array ()[1]
				f:write (string.format ("audio %d %d %.9g\n", r[3], r[2], peak))
			end
		elseif inRange then
			f:write (string.format ("midi %d %d %d %d\n", start + r[1], r[2], r[3], r[4]))
		elseif not rolling then
			f:write (string.format ("stopped %d %d %d %d\n", start + r[1], r[2], r[3], r[4]))
		end
	end
	f:close ()
end

-- What Ardour's plug-in manager took from the scanner's cache: one plug-in in our bundle.
local function checkPluginInfo ()
	local found = {}
	for info in ARDOUR.LuaAPI.list_plugins ():iter () do
		if info.type == ARDOUR.PluginType.VST3 and string.find (info.path, os.getenv ("HOME") .. "/.vst3/", 1, true) == 1 then
			table.insert (found, info)
		end
	end
	if #found ~= 1 then
		fail (#found .. " VST3 plug-ins found in ~/.vst3, expected 1")
	end
	local info = found[1]
	local audio, midi = ARDOUR.DataType ("audio"), ARDOUR.DataType ("midi")
	local seen = string.format ("name \"%s\" by \"%s\", instrument %s, inputs %d audio %d MIDI, outputs %d audio %d MIDI",
		info.name, info.creator, tostring (info:is_instrument ()),
		info.n_inputs:get (audio), info.n_inputs:get (midi), info.n_outputs:get (audio), info.n_outputs:get (midi))
	if seen ~= "name \"Pulsewright\" by \"Nolk\", instrument true, inputs 0 audio 1 MIDI, outputs 2 audio 1 MIDI" then
		fail ("plug-in info: " .. seen)
	end
	print ("plug-in info: " .. seen)
	return info
end

startEngine ()

if mode == "create" or mode == "play" then
	local info = checkPluginInfo ()
	if not create_session (sessionFolder, sessionName, sampleRate) then
		fail ("cannot create the session")
	end
	checkSession ()

	local map = Temporal.TempoMap.fetch_writable ()
	map:set_tempo (Temporal.Tempo (tempo, tempo, 4), Temporal.timepos_t (0))
	Temporal.TempoMap.update (map)

	local tracks = Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
		ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2), true, info, nil, nil, 1, "Drums",
		ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	if tracks:size () ~= 1 then
		fail ("cannot add the MIDI track")
	end
	local track = drumTrack ()
	local recorder = ARDOUR.LuaAPI.new_luaproc (Session, "MIDI and Peak Recorder")
	if recorder:isnil () or track:add_processor_by_index (recorder, 1, nil, true) ~= 0 then
		fail ("cannot add the recorder")
	end
	local instrument, recorderInsert = processors (track)

	if mode == "play" then
		setParameter (instrument, "Sound Kit", midiOnly)
		roll (recorderInsert, arg[4] .. ".txt")
		close_session ()
		print ("done: " .. mode)
		return
	end

	roll (recorderInsert, "fresh.txt")
	setParameter (instrument, "Sound Kit", midiOnly)
	roll (recorderInsert, "midi_only.txt")

	for _, setting in ipairs (savedSettings) do
		setParameter (instrument, setting[1], setting[2])
	end
	writeParameters (instrument, "parameters_set.txt")
	roll (recorderInsert, "played_saved.txt")
else
	if not load_session (sessionFolder, sessionName) then
		fail ("cannot load the session")
	end
	checkSession ()
	local instrument, recorderInsert = processors (drumTrack ())
	writeParameters (instrument, "parameters_" .. arg[4] .. ".txt")
	roll (recorderInsert, "played_" .. arg[4] .. ".txt")
end

if Session:save_state ("", false, false, false, false, false) ~= 0 then
	fail ("cannot save the session")
end
close_session ()
print ("done: " .. mode)
