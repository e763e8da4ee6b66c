ardour {
	["type"]    = "dsp",
	name        = "MIDI and Peak Recorder",
	category    = "Utility",
	license     = "MIT",
	author      = "Pulsewright tests",
	description = [[Passes audio and MIDI through unchanged and keeps, for each cycle, the session position, the MIDI events with their offsets, the audio peak and the number of samples that are not finite.]]
}

-- The session script reads the shared memory: int 0 holds the number of records, int 1 is set to 1 by the
-- session script to ask for a reset (the cycle clears it), int 2 holds the end of the last rolling cycle.
-- From int 8 on, records of four ints follow. A cycle writes { -1, position, samples, rolling }, then
-- { -2, samples that are not finite, offset, peak as a float }, then { offset, status, data 1, data 2 }
-- for each MIDI event.
local capacity = 60000
local header = 8

function dsp_ioconfig ()
	return { { midi_in = 1, midi_out = 1, audio_in = 2, audio_out = 2 } }
end

function dsp_init (rate)
	self:shmem ():allocate (header + capacity * 4)
	self:shmem ():clear ()
end

function dsp_configure (ins, outs)
	n_out = outs
end

function dsp_runmap (bufs, in_map, out_map, n_samples, offset)
	local shm = self:shmem ()

	if shm:atomic_get_int (1) ~= 0 then
		shm:atomic_set_int (0, 0)
		shm:atomic_set_int (2, 0)
		shm:atomic_set_int (1, 0)
	end

	local count = shm:atomic_get_int (0)
	local function put (a, b, c, d)
		if count < capacity then
			local record = shm:to_int (header + count * 4):array ()
			record[1] = a; record[2] = b; record[3] = c; record[4] = d
			count = count + 1
			return true
		end
		return false
	end

	local position = Session:transport_sample ()
	local rolling = Session:transport_rolling ()

	local peak = 0
	local notFinite = 0
	for channel = 0, 1 do
		local index = in_map:get (ARDOUR.DataType ("audio"), channel)
		if index ~= ARDOUR.ChanMapping.Invalid then
			local samples = bufs:get_audio (index):data (offset):array ()
			for i = 1, n_samples do
				local x = samples[i]
				if x ~= x or x == math.huge or x == -math.huge then
					notFinite = notFinite + 1
				elseif math.abs (x) > peak then
					peak = math.abs (x)
				end
			end
		end
	end

	put (-1, position, n_samples, rolling and 1 or 0)
	if put (-2, notFinite, offset, 0) then
		shm:to_float (header + (count - 1) * 4 + 3):array ()[1] = peak
	end

	local midiIndex = in_map:get (ARDOUR.DataType ("midi"), 0)
	if midiIndex ~= ARDOUR.ChanMapping.Invalid then
		for _, event in pairs (bufs:get_midi (midiIndex):table ()) do
			local bytes = event:buffer ():array ()
			local size = event:size ()
			put (event:time (), bytes[1], size > 1 and bytes[2] or -1, size > 2 and bytes[3] or -1)
		end
	end

	ARDOUR.DSP.process_map (bufs, n_out, in_map, out_map, n_samples, offset)

	shm:atomic_set_int (0, count)
	if rolling then
		shm:atomic_set_int (2, position + n_samples)
	end
end
