-- Creates an empty 44.1 kHz session (Dummy backend) holding one audio track routed to the master.
-- usage: ardour7-lua make_session.lua SESSION_DIR SESSION_NAME NCHANNELS
local dir, name, nch = arg[1], arg[2], tonumber(arg[3] or "2")
assert(create_session(dir, name, 44100), "create_session failed")
-- The work runs in a function so that its references to the session's objects are gone before
-- the session closes: Ardour 7.3 otherwise frees the tracks and their IO first, and Lua's final
-- collection then reads freed memory (memcheck shows it, in sessions with no plug-in too).
local function make()
  local tl = Session:new_audio_track(nch, 2, nil, 1, "Audio", ARDOUR.PresentationInfo.max_order,
                                     ARDOUR.TrackMode.Normal, true)
  assert(tl:size() == 1, "new_audio_track failed")
  local t = tl:front()
  -- Ardour connects new tracks to the master in a thread of its own: a session saved before that
  -- thread ran exports silence. Connect here so that the saved session never depends on it.
  local out, master = t:output(), Session:master_out():input()
  for i = 0, out:n_ports():n_audio() - 1 do
    local p, m = out:audio(i), master:audio(i)
    if not p:connected_to(m:name()) then
      assert(out:connect(p, m:name(), nil) == 0, "cannot connect " .. p:name() .. " to " .. m:name())
    end
  end
  print(string.format("SESSION %s rate=%d block=%d track_inputs=%d", Session:name(),
    Session:nominal_sample_rate(), Session:get_block_size(), t:n_inputs():n_audio()))
  Session:save_state("", false, false, false, false, false)
end
make()
collectgarbage()
close_session()
