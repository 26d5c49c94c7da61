include(corvane.m4x)dnl
dnl

processor_(cpu,P1,sammp_broadcast_run,
`<timestamp>')

semaphores_(
  Semaphore_Thread_b0,
  _spread_s_o_2_empty,
  _spread_s_o_2_full)

alloc_(float,_spread_c_o,1)
alloc_(int,_spread_s_o,2)


thread_(bus,b0,P2,P1,P3)
  loadDnto_(P2,P3,)
  loop_
    Suc1_(_spread_s_o_2_full)
    send_(_spread_s_o,cpu,P1,P2)
    Pre0_(_spread_s_o_2_empty)
  endloop_
  saveFrom_(P2,P3,)
endthread_
main_
  spawn_thread_(b0)
  sense(_spread_s_o)
  act(_spread_c_o)
  Pre0_(_spread_s_o_2_empty)
  loop_
    Suc0_(_spread_s_o_2_empty)
    sense(_spread_s_o)
    Pre1_(_spread_s_o_2_full)
    compute(_spread_s_o,_spread_c_o)
    act(_spread_c_o)
  endloop_
  sense(_spread_s_o)
  act(_spread_c_o)
  wait_endthread_(Semaphore_Thread_b0)
endmain_
endprocessor_
