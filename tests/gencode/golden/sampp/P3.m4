include(corvane.m4x)dnl
dnl

processor_(cpu,P3,sampp,
`<timestamp>')

semaphores_(
  Semaphore_Thread_g0,
  main_c_o_4_empty,
  main_c_o_4_full)

alloc_(int,main_c_o,1)


thread_(link,g0,P3,P2)
  loadFrom_(P2)
  Pre1_(main_c_o_4_empty)
  loop_
    Suc1_(main_c_o_4_empty)
    recv_(main_c_o,cpu,P2,P3)
    Pre0_(main_c_o_4_full)
  endloop_
  saveUpto_(P2)
endthread_
main_
  spawn_thread_(g0)
  act(main_c_o)
  loop_
    Suc0_(main_c_o_4_full)
    act(main_c_o)
    Pre1_(main_c_o_4_empty)
  endloop_
  act(main_c_o)
  wait_endthread_(Semaphore_Thread_g0)
endmain_
endprocessor_
