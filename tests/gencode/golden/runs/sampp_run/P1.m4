include(corvane.m4x)dnl
dnl

processor_(cpu,P1,sampp_run,
`<timestamp>')

semaphores_(
  Semaphore_Thread_g0)

alloc_(int,_chain_s_o,4)
alloc_(int,_chain_c_o,1)


thread_(link,g0,P2,P1)
  loadDnto_(P2,)
  loop_
  endloop_
  saveFrom_(P2,)
endthread_
main_
  spawn_thread_(g0)
  sense(_chain_s_o)
  act(_chain_c_o)
  loop_
    sense(_chain_s_o)
    compute(3,_chain_s_o,_chain_c_o)
    act(_chain_c_o)
  endloop_
  sense(_chain_s_o)
  act(_chain_c_o)
  wait_endthread_(Semaphore_Thread_g0)
endmain_
endprocessor_
