ardour {
	["type"]    = "dsp",
	name        = "Quillon Host Check Probe",
	category    = "Utility",
	license     = "MIT",
	author      = "Brightvale",
	description = [[Used by scripts/host-check. With Generate on, replaces its input with a 997 Hz tone at -12 dBFS; either way it counts the samples that pass, their peak, the RMS level of the last complete half second and any non-finite values, for the session script to read.]]
}

-- Shared-memory slots, read by host-check.lua from the session thread.
local SLOT_SAMPLES   = 0
local SLOT_PEAK_PPM  = 1 -- peak * 1e6: integer slots are the ones with atomic access
local SLOT_NONFINITE = 2
local SLOT_LEVEL_PPM = 3 -- RMS of the last complete window, * 1e6

function dsp_ioconfig ()
	return { { audio_in = 2, audio_out = 2 } }
end

function dsp_params ()
	return { { ["type"] = "input", name = "Generate", min = 0, max = 1, default = 0, toggled = true } }
end

local rate  = 48000
local phase = 0
local window_sum = 0   -- squares of the current window, over both channels
local window_count = 0 -- samples of the current window, over both channels

function dsp_init (r)
	rate = r
	self:shmem ():allocate (4)
	self:shmem ():clear ()
end

function dsp_run (ins, outs, n_samples)
	local shm = self:shmem ()
	local generate = CtrlPorts:array ()[1] > 0.5
	local step = 2 * math.pi * 997 / rate
	local peak = 0
	local nonfinite = 0
	for c = 1, #outs do
		if ins[c] ~= outs[c] then
			ARDOUR.DSP.copy_vector (outs[c], ins[c], n_samples)
		end
		local a = outs[c]:array ()
		for i = 1, n_samples do
			if generate then
				a[i] = 0.25 * math.sin (phase + (i - 1) * step)
			end
			local v = a[i]
			if v ~= v or v == math.huge or v == -math.huge then
				nonfinite = nonfinite + 1
			else
				if math.abs (v) > peak then
					peak = math.abs (v)
				end
				window_sum = window_sum + v * v
			end
		end
		window_count = window_count + n_samples
	end
	if window_count >= rate * #outs / 2 then
		shm:atomic_set_int (SLOT_LEVEL_PPM, math.floor (math.sqrt (window_sum / window_count) * 1000000))
		window_sum = 0
		window_count = 0
	end
	if generate then
		phase = (phase + n_samples * step) % (2 * math.pi)
	end
	shm:atomic_set_int (SLOT_SAMPLES, shm:atomic_get_int (SLOT_SAMPLES) + n_samples)
	shm:atomic_set_int (SLOT_NONFINITE, shm:atomic_get_int (SLOT_NONFINITE) + nonfinite)
	local ppm = math.floor (math.min (peak, 2000) * 1000000)
	if ppm > shm:atomic_get_int (SLOT_PEAK_PPM) then
		shm:atomic_set_int (SLOT_PEAK_PPM, ppm)
	end
end
